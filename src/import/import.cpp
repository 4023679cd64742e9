#include "import/import.hpp"

namespace corvane::import {

std::optional<std::filesystem::directory_entry> is_game_folder(const std::filesystem::directory_entry& entry) {
  for (const char* marker : {"saves", "mods", "options.txt", "resourcepacks", "config"}) {
    std::error_code ec;
    if (std::filesystem::exists(entry.path() / marker, ec)) return entry;
  }
  return std::nullopt;
}

}  // namespace corvane::import
