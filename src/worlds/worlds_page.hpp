#pragma once

// The worlds of a game folder (its saves/), and the three actions that change one: a ZIP
// backup, a copy beside it and the move to the trash. Every action first takes the world's
// session.lock without waiting, so a world the game has open is never touched. Errors are
// plain English sentences.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "corvane/core/nbt.hpp"
#include "corvane/platform/folder_handles.hpp"
#include "worlds/worlds.hpp"

namespace corvane::worlds_page {

// The worlds of saves/, newest last_played first (a stable sort). Never fails.
std::vector<WorldSummary> list_worlds(const std::filesystem::path& game_folder);

// An exact folder name first, then a display name compared without ASCII case;
// "No world {name} in {saves}".
std::expected<WorldSummary, std::string> find_world(const std::filesystem::path& game_folder, std::string_view name);

// The root value of a level.dat (gzip or plain NBT, within the size and NBT caps); nothing
// when it does not read.
std::optional<nbt::NbtValue> read_level_dat(const std::filesystem::path& level_dat);
// The same for the file's bytes.
std::optional<nbt::NbtValue> parse_level_dat(std::string_view bytes);

// The world's icon.png when it is a regular file (never a link, FIFO or device) of at most
// 4 MiB holding a PNG whose sides are 1..4096 pixels; nothing otherwise.
std::optional<std::string> read_world_icon(const std::filesystem::path& world_folder);

struct PathHash {
  std::size_t operator()(const std::filesystem::path& path) const { return std::filesystem::hash_value(path); }
};

// The pictures of the worlds' icons, keyed by world path; `make_picture` turns PNG bytes
// into the caller's picture fitted into `fit` by `fit` pixels, or gives nothing. Worlds
// without an icon have no entry.
template <class Picture>
std::unordered_map<std::filesystem::path, Picture, PathHash> world_icons(
    std::span<const WorldSummary> worlds,
    const std::function<std::optional<Picture>(const std::string& png, int fit)>& make_picture) {
  std::unordered_map<std::filesystem::path, Picture, PathHash> icons;
  for (const auto& world : worlds) {
    auto bytes = read_world_icon(world.path);
    if (!bytes) continue;
    if (auto picture = make_picture(*bytes, 128)) icons.insert_or_assign(world.path, std::move(*picture));
  }
  return icons;
}

// The world's session.lock, held: an open-file-description record lock over the whole file
// (what the game's Java lock conflicts with) and a flock. Unlocked, then closed, when
// destroyed.
class WorldLock {
 public:
  explicit WorldLock(platform::Fd fd) : fd_(std::move(fd)) {}
  WorldLock(WorldLock&&) noexcept = default;
  WorldLock& operator=(WorldLock&& other) noexcept;
  ~WorldLock();
  void release();

 private:
  platform::Fd fd_;
};

// Opens (creating when missing, never through a link) and locks the world's session.lock
// without waiting. Errors: the system's text when it cannot be opened, "lock acquisition
// failed because the operation would block" when another holds it, "lock acquisition
// failed due to I/O error" otherwise.
std::expected<WorldLock, std::string> lock_world(const std::filesystem::path& world_folder);

// A name that does not exist in the folder: the base with the characters Windows refuses
// and control characters made "_", white space and full stops trimmed ("World" when
// nothing is left), then "base{suffix}" for 0 and "base (n){suffix}" from `first` on.
std::string free_name(const std::filesystem::path& folder, std::string_view base, std::string_view suffix,
                      std::uint32_t first);

// Zips the world into backups/ of the game folder and gives the ZIP's path. The file is
// written unnamed (or under a temporary name) and linked under its name only when complete,
// never replacing a file there.
std::expected<std::filesystem::path, std::string> backup_world(const std::filesystem::path& game_folder,
                                                               const WorldSummary& world);

// Copies the world beside itself under "{name} (n)", a folder that the copy creates itself,
// and renames the copy's level in level.dat.
std::expected<WorldSummary, std::string> copy_world(const WorldSummary& world);

// Copies a folder tree, leaving out every session.lock and every entry that is neither a
// folder nor a regular file (links, FIFOs, devices); files are created, never replaced.
std::expected<void, std::string> copy_folder(const std::filesystem::path& source,
                                             const std::filesystem::path& destination);

// Moves the world's folder to the trash, holding its lock until it has moved.
std::expected<void, std::string> trash_world(const WorldSummary& world);

}  // namespace corvane::worlds_page
