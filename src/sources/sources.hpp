#pragma once

// Files that installers fetch with a SHA-1 known in advance, and writes that a reader never
// sees half done.

#include <expected>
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

}  // namespace corvane::sources
