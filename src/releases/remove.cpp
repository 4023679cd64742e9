#include "releases/remove.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "backend/data_location.hpp"
#include "backend/release_tags.hpp"
#include "backend/settings_file.hpp"
#include "backend/versions.hpp"
#include "corvane/platform/folder_handles.hpp"
#include "guarded_remove/guarded_remove.hpp"
#include "i18n/i18n.hpp"
#include "releases/hooks.hpp"
#include "run_leases/run_leases.hpp"

namespace corvane::releases {

namespace {

void error_line(const std::string& line) {
  std::fputs(line.c_str(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

std::string running_text(std::string_view tag) { return fmt::format("{} is running. Quit it first.", tag); }

bool release_kind(std::string_view tag) { return tag.size() >= 2 && tag[0] == 'v' && tag[1] >= '0' && tag[1] <= '9'; }

// A version that a native build names as its base supplies that build's resources.
bool base_in_use(std::string_view tag) { return guarded_remove::build_using_base(std::string(tag)).has_value(); }

}  // namespace

bool version_in_use(std::string_view tag) {
  auto dir = backend::version_dir(tag);
  if (!dir) return false;
  auto folder = platform::open_folder(*dir, false);
  if (!folder) return false;
  auto root = run_leases::open_root(data_location::launcher_home());
  if (!root) return false;
  auto lease = run_leases::lock_lease(*root, folder->get(), true);
  return !lease && lease.error().kind == run_leases::LeaseError::Kind::busy;
}

std::expected<void, std::string> remove_version(std::string_view tag) {
  const auto home = data_location::launcher_home();
  std::error_code ec;
  std::filesystem::create_directories(home, ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", home.string(), ec.message()));
  auto instances_lock = run_leases::try_lock_file(home / "instances.lock");
  if (!instances_lock) return std::unexpected(instances_lock.error());

  auto installed = backend::launcher_home_installed_versions();
  if (!installed) return std::unexpected(installed.error());
  if (std::find(installed->begin(), installed->end(), tag) == installed->end())
    return std::unexpected(fmt::format("{} is not installed.", tag));
  auto users = instance_versions().users_of_version(tag);
  if (!users) return std::unexpected(users.error());
  if (!users->empty()) {
    std::string names;
    for (const auto& name : *users) names += (names.empty() ? "" : ", ") + name;
    return std::unexpected(i18n::format("In use by {names}. Pick another version for it first.", {{"names", names}}));
  }
  if (version_in_use(tag)) return std::unexpected(running_text(tag));
  auto dir = backend::version_dir(tag);
  if (!dir) return std::unexpected(dir.error());
  if (auto removed = guarded_remove::version_folder(*dir, std::string(tag)); !removed) {
    // A run that started after the check above holds the lease now.
    if (removed.error().kind == run_leases::LeaseError::Kind::busy) return std::unexpected(running_text(tag));
    return std::unexpected(run_leases::to_string(removed.error()));
  }

  // The selection never names a build that is gone.
  auto loaded = settings_file::read();
  if (!loaded.read_error && !loaded.parse_error && loaded.settings.selected == tag) {
    Settings settings = loaded.settings;
    settings.reconcile_selected(backend::installed_versions());
    if (settings != loaded.settings) {
      if (auto saved = settings_file::save(settings); !saved) return std::unexpected(saved.error());
    }
  }
  return {};
}

std::vector<std::string> prune_versions(std::string_view keep) {
  auto settings = settings_file::load();
  if (!settings.prune_old_versions.value_or(true)) return {};
  auto installed = backend::installed_versions();
  auto in_use = instance_versions().versions_in_use();
  if (!in_use) {
    error_line(fmt::format("Could not check instance versions before pruning: {}", in_use.error()));
    return {};
  }
  std::set<std::string, std::less<>> kept(in_use->begin(), in_use->end());
  kept.emplace(keep);
  const std::uint64_t limit = std::max<std::uint64_t>(settings.keep_versions.value_or(2), 1);

  std::vector<std::string> candidates;
  std::uint64_t releases = 0, nightlies = 0;
  for (const auto& tag : installed) {
    std::uint64_t* counter = nullptr;
    if (release_kind(tag))
      counter = &releases;
    else if (backend::nightly_date(tag) && backend::is_auto_installed(tag))
      counter = &nightlies;
    if (!counter) continue;
    if (++*counter > limit && !kept.contains(tag)) candidates.push_back(tag);
  }

  std::vector<std::string> removed;
  for (const auto& tag : candidates) {
    if (base_in_use(tag)) {
      error_line(fmt::format("Keeping old version {}: a native build uses its resources.", tag));
    } else if (version_in_use(tag)) {
      error_line(fmt::format("Keeping old version {}: the game is running from it.", tag));
    } else if (auto done = remove_version(tag); done) {
      error_line(fmt::format("Removed old version {}.", tag));
      removed.push_back(tag);
    } else {
      error_line(fmt::format("Could not remove old version {}: {}", tag, done.error()));
    }
  }
  return removed;
}

void prune_after_nightly_update(std::string_view tag) {
  auto installed = backend::installed_versions();
  auto in_use = instance_versions().versions_in_use();
  if (!in_use) return;
  auto at = std::find(installed.begin(), installed.end(), tag);
  if (at == installed.end()) return;
  for (auto it = std::next(at); it != installed.end(); ++it) {
    if (!backend::nightly_date(*it) || !backend::is_auto_installed(*it)) continue;
    if (std::find(in_use->begin(), in_use->end(), *it) != in_use->end()) continue;
    (void)remove_version(*it);
  }
}

}  // namespace corvane::releases
