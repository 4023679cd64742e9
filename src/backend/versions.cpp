#include "backend/versions.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "backend/data_location.hpp"
#include "backend/release_selection.hpp"
#include "backend/release_tags.hpp"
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

void sort_installed_versions(std::vector<std::string>& tags) {
  std::stable_sort(tags.begin(), tags.end(), [](const std::string& a, const std::string& b) {
    auto order = compare_release_tags(a, b);
    if (order != 0) return order > 0;
    return a > b;
  });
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
  sort_installed_versions(tags);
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
