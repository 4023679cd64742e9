#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/version.hpp"

namespace corvane::backend {

// The running launcher's version label, which the update-failure note's version is compared with.
inline constexpr std::string_view launcher_version_label = corvane::version;

// Reads CORVANE_LAUNCHER_MIN_RESTARTED once at start: when present (any value, also empty)
// sets the restart flag and removes the variable, so no child process inherits it.
void take_min_restarted_flag();
// The launcher was started by the minimum-version restart.
bool min_restarted();

// The running program: the update target given at start (CORVANE_LAUNCHER_UPDATE_TARGET,
// absolute) when there is one, else the path the system reports, computed once
// ("corvane-launcher.exe" when it cannot tell).
std::filesystem::path program_path();

// The ".app" folder of a program inside Name.app/Contents/MacOS/; none elsewhere.
std::optional<std::filesystem::path> mac_app_bundle_of(const std::filesystem::path& program);

// The lock file beside a program: its file name with ".lock" (for a program inside a
// macOS application bundle, the bundle's name).
std::filesystem::path install_lock_path(const std::filesystem::path& program);

// The AppImage file when the launcher runs from one.
std::optional<std::filesystem::path> appimage_path();

// The program was installed by a package manager (under /usr but not /usr/local, under
// /nix/store or /app) and must not replace itself. Computed once.
bool self_update_blocked();
// The rule behind it, for a canonical program path.
bool is_managed_install_path(const std::filesystem::path& program);
// CORVANE_LAUNCHER_NO_SELF_UPDATE is unset and the install is not managed.
bool self_update_allowed();

// The second half of a self-update, when the first argument is "apply-update": gives its
// exit code, or nothing for other starts.
std::optional<int> apply_update_handoff(const std::vector<std::string>& args);

// Starts removing, in the background, the files earlier self-updates left beside the program
// (its file name followed by ".old-" or ".update-"); returns at once.
void clean_update_leftovers();
// The removal itself, for the program at `program`, under the program's install lock.
void remove_update_leftovers(const std::filesystem::path& program);

// A downloaded launcher update waiting to be applied.
struct StagedUpdate {
  std::filesystem::path program;
  std::string version;
  std::string sha256;
};
void stage_update(StagedUpdate update);
std::optional<StagedUpdate> take_staged_update();

// The reason of a failed update newer than this launcher, at most once: the note file in
// the launcher root is consumed.
std::optional<std::string> take_update_failure_note();

// "1.2.3" or "1.2.3-pre.4" newer than `than` by the semantic-versioning order; false when
// either does not read as a version.
bool version_newer(std::string_view version, std::string_view than);

}  // namespace corvane::backend
