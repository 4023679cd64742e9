#pragma once

// Files that installers fetch with a SHA-1 known in advance, and writes that a reader never
// sees half done.

#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <vector>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::sources {

// Fetches a whole body. May be called from several threads at once.
class Fetcher {
 public:
  virtual ~Fetcher() = default;
  virtual std::expected<std::string, std::string> fetch(std::string_view url) const = 0;
};

// The body when its SHA-1 is the expected one (either letter case), else
// "is not the one Corvane pins (sha1 {digest of what arrived})"; fetch errors unchanged.
std::expected<std::string, std::string> fetch_pinned(const Fetcher& fetcher, std::string_view url,
                                                     std::string_view expected_sha1);

// The SHA-1 of a file's contents as lower-case hex; none when it cannot be read.
std::optional<std::string> file_sha1(const std::filesystem::path& path);

// Writes through "<name>.partial" beside the target and a rename; the target keeps its old
// contents on failure. Errors read "{path}: {reason}".
std::expected<void, std::string> write_file(const std::filesystem::path& target, std::string_view bytes);

// The Minecraft release a client build is pinned to. `accepted` is never empty: its first
// digest is the version-file copy that is downloaded when none is present.
struct MinecraftPin {
  std::string version;
  std::string client_sha1;  // empty when the pin names no client jar
  std::vector<std::string> accepted;
};

// The pin of a build's research-lock.json ("minecraft" object), none when it pins nothing.
std::optional<MinecraftPin> read_minecraft_pin(const nlohmann::json& research_lock);

// A pin made of a version and its one version-file digest.
MinecraftPin pin_of_version(std::string version, std::string version_file_sha1);

// "{meta}/v1/packages/{first accepted}/{version}.json".
std::string version_file_url(const MinecraftPin& pin);

// Keeps `target` when its digest is accepted, else downloads Mojang's pinned copy over it.
// The version and the digest must be plain path components; anything else is refused
// before any request.
std::expected<void, std::string> ensure_version_file(const MinecraftPin& pin, const std::filesystem::path& target,
                                                     const Fetcher& fetcher,
                                                     const std::function<void(const std::string&)>& progress);

}  // namespace corvane::sources
