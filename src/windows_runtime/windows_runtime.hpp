#pragma once

// Run slots: a game command that names its build folder in CORVANE_RUNTIME_SOURCE runs a
// copy of the client kept in a slot folder chosen by the game folder it plays in, so the
// build folder itself can be replaced while a game runs. The slot's lock and the build's
// program stay open while the game runs.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "corvane/platform/folder_handles.hpp"
#include "launch/command.hpp"
#include "run_leases/run_leases.hpp"

namespace corvane::windows_runtime {

// The client program's file name on this system.
inline constexpr const char* kClientProgram = "corvane-client";

// `run` in the launcher root.
std::filesystem::path run_folder();
// The slot of a game folder: SHA-256 hex of its canonical path (as given when that fails).
std::filesystem::path slot_for(const std::filesystem::path& game_folder);

// The command rewritten to start the client from its slot, or unchanged.
launch::Command prepare_run_dir(const launch::Command& command);

// What a filled slot keeps open until the game ends: the slot's locked run.lock and the
// build folder's program.
struct SlotHold {
  platform::Fd lock;
  platform::Fd program;
};
// Fills the command's slot from its build folder under the slot's lock; none when the
// command has no slot. Files unchanged since the last fill (same size and time) stay.
std::expected<std::optional<SlotHold>, std::string> fill_run_slot(const launch::Command& command);

// The run leases of the slot's program (none when the command has no slot).
std::expected<std::vector<run_leases::FileLock>, run_leases::LeaseError> slot_leases(const launch::Command& command);

// Whether a build folder is in use: its program is running, or a slot filled from it is
// locked or running. Doubtful cases answer true.
bool build_in_use(const std::filesystem::path& build_folder);

}  // namespace corvane::windows_runtime
