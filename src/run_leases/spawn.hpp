#pragma once

// Starting a game (or another program the launcher runs for the player) with a diagnostic
// log when the start fails, the game command recorded behind a wrapper for the run leases,
// and the dedicated server's folder.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launch/command.hpp"
#include "launch/kill_job.hpp"

namespace corvane::run_leases {

// The private entry of a game command's own environment that carries the game command
// before wrappers were put in front of it. No child ever sees it.
inline constexpr const char* game_command_entry = "CORVANE_LAUNCHER_GAME_COMMAND";

// Launch-failure logs kept in the launcher's `logs` folder; older ones are removed.
inline constexpr std::size_t kept_failure_logs = 20;

struct SpawnError {
  int code = 0;  // errno of the first real failure
  std::string text;
};

// Starts the command after removing the private entry from it. A failed start writes a new
// "launch-failure-{pid}-{nanoseconds}.log" in the launcher's `logs` folder (arguments
// redacted) and the error ends with "; diagnostic log: {path}".
std::expected<launch::SpawnedProcess, SpawnError> spawn_with_diagnostics(launch::Command& command,
                                                                          const launch::SpawnOptions& options);

// A bare switch ("--name", no "=") shows; every other argument is "<redacted>".
std::string redact_argument(std::string_view argument);
std::vector<std::string> redact_arguments(const std::vector<std::string>& arguments);

// When the command names CORVANE_RUNTIME_SOURCE, records its program and arguments in the
// private entry; otherwise leaves it alone.
void record_game_command(launch::Command& command);

// The folder given, else the settings' server folder, else "server" in the launcher home.
std::filesystem::path resolve_server_dir(const std::optional<std::filesystem::path>& folder);

}  // namespace corvane::run_leases
