#include "backend/versions.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "backend/data_location.hpp"
#include "backend/nightly_table.hpp"
#include "backend/release_selection.hpp"
#include "backend/release_tags.hpp"
#include "backend/research_lock.hpp"
#include "backend/settings_file.hpp"
#include "corvane/base/files.hpp"
#include "corvane/base/text.hpp"
#include "i18n/i18n.hpp"

namespace corvane::backend {

namespace fs = std::filesystem;

fs::path versions_root() { return data_location::launcher_home() / "versions"; }

std::expected<fs::path, std::string> version_dir(std::string_view tag) {
  auto name = files::safe_component(tag);
  if (!name) return std::unexpected(fmt::format("{} is not a version name: {}", tag, name.error()));
  return versions_root() / *name;
}

bool sort_installed_versions(std::vector<std::string>& tags) {
  struct Keyed {
    std::string tag;
    std::optional<std::string> nightly_key;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(tags.size());
  for (auto& tag : tags) {
    auto key = nightly_table::key_of(tag);
    keyed.push_back({std::move(tag), std::move(key)});
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    auto order = compare_release_tags(a.tag, b.tag);
    if (order != 0) return order > 0;
    if (a.nightly_key != b.nightly_key) {
      if (!a.nightly_key || !b.nightly_key) return a.nightly_key.has_value();
      return *a.nightly_key > *b.nightly_key;
    }
    return a.tag > b.tag;
  });
  bool settled = true;
  for (std::size_t i = 0; i + 1 < keyed.size(); ++i) {
    auto day = nightly_date(keyed[i].tag);
    if (day && day == nightly_date(keyed[i + 1].tag) && (!keyed[i].nightly_key || !keyed[i + 1].nightly_key))
      settled = false;
  }
  tags.clear();
  for (auto& k : keyed) tags.push_back(std::move(k.tag));
  return settled;
}

namespace {

struct Fallback {
  std::mutex mutex;
  std::function<void()> run;
  std::atomic<bool> used{false};
};

Fallback& fallback() {
  static Fallback f;
  return f;
}

}  // namespace

void set_release_list_fallback(std::function<void()> run) {
  auto& f = fallback();
  std::lock_guard lock(f.mutex);
  f.run = std::move(run);
  f.used = false;
}

std::expected<std::vector<std::string>, std::string> scan_installed_versions(const fs::path& folder) {
  std::vector<std::string> tags;
  auto failed = [&](const std::error_code& ec) {
    return std::unexpected(fmt::format("{}: {}", folder.string(), ec.message()));
  };
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) {
    std::error_code link_ec;
    if (ec == std::errc::no_such_file_or_directory && !fs::is_symlink(fs::symlink_status(folder, link_ec))) return tags;
    return failed(ec);
  }
  for (; it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!text::valid_utf8(name)) continue;
    struct stat st {};
    if (::stat((it->path() / ".installed").c_str(), &st) == 0) {
      tags.push_back(std::move(name));
    } else if (errno != ENOENT && errno != ENOTDIR) {
      return std::unexpected(fmt::format("{}: {}", folder.string(), std::strerror(errno)));
    }
  }
  if (ec) return failed(ec);
  if (!sort_installed_versions(tags)) {
    // Once per process, whatever its outcome: the flag is set before the kept list is read.
    auto& f = fallback();
    if (!f.used.exchange(true)) {
      std::function<void()> run;
      {
        std::lock_guard lock(f.mutex);
        run = f.run;
      }
      if (run) {
        run();
        (void)sort_installed_versions(tags);
      }
    }
  }
  return tags;
}

std::expected<std::vector<std::string>, std::string> launcher_home_installed_versions() {
  return scan_installed_versions(versions_root());
}

std::vector<std::string> installed_versions() {
  return launcher_home_installed_versions().value_or(std::vector<std::string>{});
}

namespace {

bool marker_exists(std::string_view tag, const char* marker) {
  auto dir = version_dir(tag);
  if (!dir) return false;
  struct stat st {};
  return ::stat((*dir / marker).c_str(), &st) == 0;
}

}  // namespace

bool is_version_installed(std::string_view tag) { return marker_exists(tag, ".installed"); }
bool is_auto_installed(std::string_view tag) { return marker_exists(tag, ".auto-installed"); }

std::string research_lock_minecraft(const fs::path& version_folder) {
  auto fields = research_lock_fields(version_folder);
  if (fields && (*fields)[0].is_string()) return (*fields)[0].get<std::string>();
  return "26.3";
}

fs::path client_data_path(const fs::path& version_folder) {
  const std::string minecraft = research_lock_minecraft(version_folder);
  // The version comes from a file of the build: only a plain name becomes a folder.
  auto name = files::safe_component(minecraft);
  return version_folder / ".local" / "corvane-client" / (name ? *name : fs::path("26.3"));
}

std::string nothing_installed_message() {
  return fmt::format("{} {}", i18n::translate("No version is installed yet."),
                     i18n::translate("Run `corvane-launcher install latest` to get one."));
}

std::expected<std::string, std::string> choose_installed_version(const std::optional<std::string>& tag) {
  auto installed = installed_versions();
  if (tag) {
    if (std::find(installed.begin(), installed.end(), *tag) != installed.end()) return *tag;
    return std::unexpected(fmt::format("{} is not installed.", *tag));
  }
  auto picked = release_selection::pick_installed_build(true, installed, settings_file::load().selected);
  if (!picked) return std::unexpected(nothing_installed_message());
  return *picked;
}

}  // namespace corvane::backend
