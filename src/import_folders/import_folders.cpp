#include "import_folders/import_folders.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "backend/folder_copy.hpp"
#include "backend/paths.hpp"

namespace corvane::import_folders {

namespace fs = std::filesystem;

namespace {

bool holds_leave_out(const fs::path& folder, const std::optional<fs::path>& leave_out) {
  if (!leave_out) return false;
  std::error_code ec;
  auto canonical = fs::canonical(folder, ec);
  return !ec && backend::path_within(*leave_out, canonical);
}

// Any one of the game's own entries makes a game folder.
bool holds_game_entry(const fs::path& folder) {
  for (const char* marker : {"saves", "mods", "options.txt", "resourcepacks", "config"}) {
    std::error_code ec;
    if (fs::exists(folder / marker, ec)) return true;
  }
  return false;
}

}  // namespace

std::expected<void, std::string> copy_tree_without_links(const fs::path& source, const fs::path& target,
                                                         bool source_is_folder, bool source_is_link,
                                                         const std::optional<fs::path>& leave_out) {
  if (source_is_link) return {};
  std::error_code ec;
  if (!source_is_folder) {
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
    if (ec) return std::unexpected(fmt::format("{}: {}", source.string(), ec.message()));
    return {};
  }
  if (holds_leave_out(source, leave_out)) return {};
  backend::CopyOptions options;
  options.links = backend::CopyOptions::Links::skip;
  options.leave_out_folder = [&](const fs::path& folder) { return holds_leave_out(folder, leave_out); };
  return backend::copy_folder_tree(source, target, options);
}

bool any_child_has(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code exists_ec;
    if (fs::exists(it->path() / name, exists_ec)) return true;
  }
  return false;
}

std::vector<fs::path> game_folder_candidates(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    if (holds_game_entry(it->path())) found.push_back(it->path());
  return found;
}

}  // namespace corvane::import_folders
