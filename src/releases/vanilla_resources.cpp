#include "releases/vanilla_resources.hpp"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "backend/data_location.hpp"
#include "backend/settings_file.hpp"
#include "backend/versions.hpp"
#include "corvane/base/thread.hpp"
#include "corvane/core/prepared_files.hpp"
#include "releases/hooks.hpp"
#include "sources/sources.hpp"

namespace corvane::releases {

namespace fs = std::filesystem;

namespace {

bool exists_entry(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool is_folder(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct Filled {
  std::mutex mutex;
  std::vector<fs::path> folders;
};

Filled& filled() {
  static Filled f;
  return f;
}

}  // namespace

std::vector<VanillaGroup> missing_vanilla_resources(const fs::path& folder) {
  if (!exists_entry(folder / "corvane-resources.json")) return {};
  const auto keys = preparation_side().missing_assets(folder);
  std::vector<VanillaGroup> out;
  for (const auto& group : vanilla_groups)
    if (std::find(keys.begin(), keys.end(), group.key) != keys.end()) out.push_back(group);
  return out;
}

std::vector<fs::path> minecraft_candidates() {
  std::vector<fs::path> all;
  if (auto chosen = settings_file::load().minecraft_dir) all.push_back(*chosen);
  if (const char* home = std::getenv("HOME"); home && *home) all.push_back(fs::path(home) / ".minecraft");
  all.push_back(data_location::launcher_home() / "linked-minecraft");
  all.push_back(data_location::launcher_home() / "minecraft");
  if (auto folders = sources::known_user_folders())
    for (const auto& other : sources::find_other_launcher_games(sources::Platform::linux, *folders))
      all.push_back(other.folder);
  std::vector<fs::path> kept;
  for (auto& candidate : all) {
    if (!is_folder(candidate)) continue;
    auto normal = candidate.lexically_normal();
    if (!normal.has_filename() && normal.has_parent_path()) normal = normal.parent_path();
    if (std::find(kept.begin(), kept.end(), normal) == kept.end()) kept.push_back(std::move(normal));
  }
  return kept;
}

void fill_vanilla_resources(std::string_view tag) {
  auto version = backend::version_dir(tag);
  if (!version) return;
  const fs::path folder = backend::client_data_path(*version);
  // The common case, nothing missing, takes no lock.
  if (missing_vanilla_resources(folder).empty()) return;
  auto& f = filled();
  std::lock_guard lock(f.mutex);
  const auto missing = missing_vanilla_resources(folder);
  const auto normal = folder.lexically_normal();
  if (missing.empty() || std::find(f.folders.begin(), f.folders.end(), normal) != f.folders.end()) return;
  f.folders.push_back(normal);

  const auto candidates = minecraft_candidates();
  for (const auto& group : missing) {
    std::optional<std::string> first_error;
    bool done = false;
    for (const auto& minecraft : candidates) {
      auto copied = preparation_side().copy_group(group.key, folder, minecraft);
      if (copied) {
        done = true;
        break;
      }
      if (!first_error) first_error = copied.error();
    }
    if (!done)
      std::fprintf(stderr, "%s\n",
                   fmt::format("{}: {} not added: {}", tag, group.label,
                               first_error ? *first_error : std::string("no Minecraft folder found"))
                       .c_str());
  }
  // New resources make the client's data file stale: it is built again.
  if (missing_vanilla_resources(folder).size() < missing.size()) {
    const fs::path data = folder / "corvane-data.bin";
    if (::unlink(data.c_str()) != 0 && errno != ENOENT)
      std::fprintf(stderr, "%s: not removed: %s\n", data.c_str(), std::strerror(errno));
  }
}

void finish_version_install(std::string_view tag) {
  fill_vanilla_resources(tag);
  auto version = backend::version_dir(tag);
  if (!version) return;
  const fs::path folder = backend::client_data_path(*version);
  const std::string base(tag);
  auto started = spawn_thread("Prepared data file", 1 << 20, [folder] {
    if (!preparation_side().resources_complete(folder) || exists_entry(folder / "corvane-data.bin")) return;
    const unsigned cores = std::thread::hardware_concurrency();
    const std::size_t threads = cores == 0 ? 1 : std::min(cores, 8u);
    if (auto written = prepared_files::write_prepared(folder, threads); !written)
      std::fprintf(stderr, "%s: not written: %s\n", folder.c_str(), written.error().c_str());
  });
  if (!started) std::fprintf(stderr, "%s: the data file was not written: %s\n", base.c_str(), started.error().c_str());
}

}  // namespace corvane::releases
