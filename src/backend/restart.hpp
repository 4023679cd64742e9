#pragma once

// Starting the launcher's own program again (after an update, or to meet a minimum version)
// and ending this process.

#include <filesystem>
#include <string>
#include <vector>

namespace corvane::backend {

// The variable that tells the new process it was started by the minimum-version restart.
inline constexpr const char* min_restarted_variable = "CORVANE_LAUNCHER_MIN_RESTARTED";

// The running launcher's arguments, without the program name.
std::vector<std::string> own_arguments();

// Starts `program` with `arguments` and this process's environment, "CORVANE_LAUNCHER_MIN_RESTARTED"
// set to "1" when `mark` (and left out otherwise). On success this process exits with code 0
// at once; otherwise gives "Could not start {program}: {error}. Close the launcher and open it
// again."
[[nodiscard]] std::string restart_program(const std::filesystem::path& program,
                                          const std::vector<std::string>& arguments, bool mark);

// The same for the launcher itself: its AppImage when it runs from one, else its program, with
// its own arguments.
[[nodiscard]] std::string restart_launcher(bool mark);

}  // namespace corvane::backend
