#pragma once

// Bringing game folders of other launchers in.

#include <filesystem>
#include <optional>

namespace corvane::import {

// The entry when it is a game folder: it holds "saves", "mods", "options.txt",
// "resourcepacks" or "config". An entry that cannot be read is none.
std::optional<std::filesystem::directory_entry> is_game_folder(const std::filesystem::directory_entry& entry);

}  // namespace corvane::import
