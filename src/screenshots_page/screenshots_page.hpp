#pragma once

// The pictures in a game folder's screenshots/: listed newest first, found by name.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

struct Screenshot {
  std::filesystem::path path;
  std::string name;           // the file name; invalid sequences replaced
  std::int64_t modified = 0;  // last write, in 100 ns ticks since 1601-01-01 (the Windows file time)
  std::uint64_t size = 0;
};

namespace screenshots_page {

std::filesystem::path screenshots_dir(const std::filesystem::path& game_folder);

// The .png, .jpg and .jpeg files (extension in any case; no folders, no links), newer first,
// then names in descending byte order. Never fails: what cannot be read is left out.
std::vector<Screenshot> list_screenshots(const std::filesystem::path& game_folder);

// The first listed screenshot whose file name or stem equals `name` exactly;
// "No screenshot {name} in {folder}".
std::expected<Screenshot, std::string> find_screenshot(const std::filesystem::path& game_folder, std::string_view name);

// Milliseconds since 1970 of a Windows file time.
std::int64_t unix_millis(std::int64_t file_time);

}  // namespace screenshots_page
}  // namespace corvane
