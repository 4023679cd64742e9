#include "corvane/platform/folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string_view>

namespace corvane::platform {
namespace {

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

}  // namespace

std::optional<std::filesystem::path> roaming_app_data() {
  if (auto xdg = env("XDG_DATA_HOME")) {
    std::filesystem::path p(*xdg);
    // A relative value is invalid by the XDG rules and is ignored.
    if (p.is_absolute()) return p;
  }
  std::optional<std::string> home = env("HOME");
  if (!home) {
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) home = pw->pw_dir;
  }
  if (!home || !std::filesystem::path(*home).is_absolute()) return std::nullopt;
  return std::filesystem::path(*home) / ".local" / "share";
}

std::filesystem::path temp_folder() {
  std::error_code ec;
  auto p = std::filesystem::temp_directory_path(ec);
  return ec ? std::filesystem::path("/tmp") : p;
}

std::vector<std::string> preferred_ui_languages() {
  std::vector<std::string> out;
  if (auto list = env("LANGUAGE")) {
    std::string_view rest = *list;
    while (!rest.empty()) {
      auto colon = rest.find(':');
      auto item = rest.substr(0, colon);
      if (!item.empty()) out.emplace_back(item);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (auto value = env(name)) out.push_back(*value);
  return out;
}

std::optional<std::filesystem::path> executable_path() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || p.empty()) return std::nullopt;
  return p;
}

std::optional<std::filesystem::path> desktop_folder() {
  const char* home = std::getenv("HOME");
  if (!home || !*home) return std::nullopt;
  std::filesystem::path config = std::filesystem::path(home) / ".config";
  if (const char* c = std::getenv("XDG_CONFIG_HOME"); c && *c == '/') config = c;
  std::ifstream dirs(config / "user-dirs.dirs");
  for (std::string line; std::getline(dirs, line);) {
    if (!line.starts_with("XDG_DESKTOP_DIR=")) continue;
    std::string value = line.substr(16);
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') break;
    value = value.substr(1, value.size() - 2);
    if (value.starts_with("$HOME")) value = std::string(home) + value.substr(5);
    if (value.empty() || value.front() != '/') break;
    // xdg-user-dir gives the home folder itself when the desktop is set to it; so do we.
    return std::filesystem::path(value);
  }
  return std::filesystem::path(home) / "Desktop";
}

}  // namespace corvane::platform
