#pragma once

// One world of a game folder, read from its folder and its level.dat. Reading never writes.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "corvane/core/nbt.hpp"

namespace corvane {

struct WorldSummary {
  std::string folder_name;  // the folder's own name, invalid sequences replaced
  std::filesystem::path path;
  std::string name;  // LevelName when it is not blank, else folder_name
  std::vector<std::string> mods;
  std::optional<std::string> version_name;
  std::optional<std::filesystem::path> icon_path;
  std::string game_mode;  // "Survival", "Creative", "Adventure", "Spectator" or "Hardcore"
  // Milliseconds: LastPlayed reaches the year 9999, beyond a nanosecond clock's range.
  std::chrono::sys_time<std::chrono::milliseconds> last_played;
  std::uint64_t size = 0;
};

namespace worlds {

// Nothing when the folder's level.dat has no metadata (a plain file, a folder without one);
// a damaged level.dat gives the defaults.
std::optional<WorldSummary> read_world_summary(const std::filesystem::path& folder);

// The bytes of every entry below the folder; links are counted as themselves, never
// entered. What cannot be read adds nothing.
std::uint64_t folder_size(const std::filesystem::path& folder);

// The non-empty ModId strings of the list's Compounds, in order.
std::vector<std::string> collect_mod_ids(const nbt::List& list);

}  // namespace worlds
}  // namespace corvane
