#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane::windows_registration {

enum class SetupMode { setup_window, uninstall_window, quiet_setup, quiet_uninstall, none };
enum class WindowKind { setup, uninstall, main };

// CORVANE_LAUNCHER_SETUP is exactly "1", or the program's file stem begins, ignoring ASCII
// case, with "corvane-launcher-setup".
bool is_setup_program();
bool is_setup_program(const std::filesystem::path& program);

// The mode of a start, from the arguments after the program name.
SetupMode setup_mode(const std::vector<std::string>& args);
SetupMode setup_mode(const std::vector<std::string>& args, bool setup_program);
WindowKind window_kind(const std::vector<std::string>& args);
WindowKind window_kind(SetupMode mode);

// Carries out a quiet install or uninstall; gives its exit code, or nothing for other starts.
std::optional<int> run_quiet_mode(const std::vector<std::string>& args);

}  // namespace corvane::windows_registration
