#include "startup/data_location.hpp"

#include <cstdlib>

#include "corvane/platform/folders.hpp"

namespace corvane::data_location {
namespace {

std::filesystem::path app_data() {
  if (auto p = platform::roaming_app_data()) return *p;
  return platform::temp_folder();
}

std::filesystem::path from_env(const char* name, const char* fallback) {
  if (const char* v = std::getenv(name); v && *v) return std::filesystem::path(v);
  return app_data() / fallback;
}

}  // namespace

std::filesystem::path launcher_home() { return from_env("CORVANE_LAUNCHER_HOME", "corvane-launcher"); }
std::filesystem::path game_home() { return from_env("CORVANE_HOME", "corvane"); }

}  // namespace corvane::data_location
