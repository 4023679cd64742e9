#include "screenshots_page/screenshots_page.hpp"

#include <sys/stat.h>

#include <fmt/format.h>
#include <algorithm>

#include "corvane/base/text.hpp"

namespace corvane::screenshots_page {

namespace fs = std::filesystem;

namespace {

// 1601-01-01 to 1970-01-01 in 100 ns ticks.
constexpr std::int64_t kEpochGap = 116'444'736'000'000'000;

bool picture_extension(const fs::path& path) {
  std::string ext = text::ascii_lower(path.extension().string());
  return ext == ".png" || ext == ".jpg" || ext == ".jpeg";
}

}  // namespace

std::int64_t unix_millis(std::int64_t file_time) { return (file_time - kEpochGap) / 10'000; }

fs::path screenshots_dir(const fs::path& game_folder) { return game_folder / "screenshots"; }

std::vector<Screenshot> list_screenshots(const fs::path& game_folder) {
  std::vector<Screenshot> shots;
  std::error_code ec;
  fs::directory_iterator it(screenshots_dir(game_folder), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path& path = it->path();
    if (!picture_extension(path)) continue;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)) continue;
    std::int64_t ticks = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 10'000'000 + st.st_mtim.tv_nsec / 100;
    shots.push_back(
        {path, text::lossy_utf8(path.filename().string()), ticks + kEpochGap, static_cast<std::uint64_t>(st.st_size)});
  }
  std::stable_sort(shots.begin(), shots.end(), [](const Screenshot& a, const Screenshot& b) {
    if (a.modified != b.modified) return a.modified > b.modified;
    return a.name > b.name;
  });
  return shots;
}

std::expected<Screenshot, std::string> find_screenshot(const fs::path& game_folder, std::string_view name) {
  for (auto& shot : list_screenshots(game_folder)) {
    if (shot.name == name || text::lossy_utf8(shot.path.stem().string()) == name) return std::move(shot);
  }
  return std::unexpected(fmt::format("No screenshot {} in {}", name, screenshots_dir(game_folder).string()));
}

}  // namespace corvane::screenshots_page
