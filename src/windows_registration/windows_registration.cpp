#include "windows_registration/windows_registration.hpp"

#include <algorithm>
#include <cstdlib>

#include "backend/self_update.hpp"
#include "corvane/base/text.hpp"
#include "windows_registration/install.hpp"

namespace corvane::windows_registration {

bool is_setup_program() {
  if (const char* v = std::getenv("CORVANE_LAUNCHER_SETUP"); v && std::string_view(v) == "1") return true;
  return is_setup_program(backend::program_path());
}

bool is_setup_program(const std::filesystem::path& program) {
  if (const char* v = std::getenv("CORVANE_LAUNCHER_SETUP"); v && std::string_view(v) == "1") return true;
  const std::string stem = text::ascii_lower(program.stem().string());
  if (stem.empty() || !text::valid_utf8(stem)) return false;
  return stem.size() >= 22 && stem.starts_with("corvane-launcher-setup");
}

SetupMode setup_mode(const std::vector<std::string>& args) {
  // The installer test only matters for two forms; it is not asked otherwise.
  bool needs = args.empty() || args.front() == "setup";
  return setup_mode(args, needs && is_setup_program());
}

SetupMode setup_mode(const std::vector<std::string>& args, bool setup_program) {
  if (args.empty()) return setup_program ? SetupMode::setup_window : SetupMode::none;
  bool quiet = std::find(args.begin(), args.end(), "--quiet") != args.end();
  if (args.front() == "setup") return setup_program && quiet ? SetupMode::quiet_setup : SetupMode::none;
  if (args.front() == "uninstall") return quiet ? SetupMode::quiet_uninstall : SetupMode::uninstall_window;
  return SetupMode::none;
}

WindowKind window_kind(SetupMode mode) {
  switch (mode) {
    case SetupMode::setup_window: return WindowKind::setup;
    case SetupMode::uninstall_window: return WindowKind::uninstall;
    default: return WindowKind::main;
  }
}

WindowKind window_kind(const std::vector<std::string>& args) { return window_kind(setup_mode(args)); }

std::optional<int> run_quiet_mode(const std::vector<std::string>& args) {
  switch (setup_mode(args)) {
    case SetupMode::quiet_setup: return quiet_install(args);
    case SetupMode::quiet_uninstall: return quiet_uninstall(args);
    default: return std::nullopt;
  }
}

}  // namespace corvane::windows_registration
