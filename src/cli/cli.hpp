#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvane::cli {

// The one entry of the command line, given the arguments after the program name.
// Gives no exit code when it does not handle this start (the window opens instead).
std::optional<int> run(const std::vector<std::string>& args);

// The root help, as `--help` prints it.
std::string root_help_text();

}  // namespace corvane::cli
