#pragma once

// An instance's identity: 16 random bytes in a marker file inside its folder, so that work
// which outlives a moment can tell a folder made again under the same name from the one it
// started for. Also the instance's icon file and the capped reading of picture files.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::instances {

using InstanceId = std::array<std::uint8_t, 16>;

inline constexpr std::string_view id_marker_name = ".corvane-instance-id";
inline constexpr std::string_view icon_file_name = "icon.png";

// A key with the identity of its folder, when it has one.
struct IdentityRef {
  std::string key;
  std::optional<InstanceId> id;
  bool operator==(const IdentityRef&) const = default;
};

// Why a file could not be read. `invalid_data` marks a file that is there but holds the
// wrong thing ("invalid instance identity", "file too large").
struct ReadFailure {
  std::string text;
  bool invalid_data = false;
  bool operator==(const ReadFailure&) const = default;
};

// The id in a marker file; none when the file does not exist; a file of any length but 16
// bytes is "invalid instance identity".
std::expected<std::optional<InstanceId>, ReadFailure> read_id_marker(const std::filesystem::path& marker);

// The id of the folder's marker, made when there is none. The marker is renamed into place
// without replacing, so two processes that ask at once end with the same id. A problem
// with the marker gives no id and the line "{marker}: {error}" on standard error.
std::optional<InstanceId> folder_identity(const std::filesystem::path& folder);

// The key with its folder's identity; the game home's instance and Java instances have
// none. Made under the store lock; an error only when the lock or the list fails.
std::expected<IdentityRef, std::string> instance_id_marker(const std::string& key);

// Removes a file the way the caller wants (the trash, a guarded removal, ...).
using Remover = std::function<std::expected<void, std::string>(const std::filesystem::path&)>;

// With bytes: writes icon.png through icon.png.part; the old icon stays whole until the
// rename. Without: hands an existing icon.png to `remover`. Errors are "{path}: {error}".
std::expected<void, std::string> write_icon(const std::filesystem::path& folder,
                                            const std::optional<std::string>& bytes, const Remover& remover);

// The whole file when it holds at most `limit` bytes, else "file too large" (also when it
// grew past the limit while being read).
std::expected<std::string, ReadFailure> read_capped(const std::filesystem::path& path, std::uint64_t limit);

}  // namespace corvane::instances
