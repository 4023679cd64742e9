#pragma once

#include <optional>
#include <string>
#include <vector>

#include "backend/settings_file.hpp"

namespace corvane::cli {

// The one entry of the command line, given the arguments after the program name and the
// settings as start-up read them. Gives no exit code when it does not handle this start
// (the window opens instead).
std::optional<int> run(const std::vector<std::string>& args, const settings_file::Loaded& settings);

// The root help, as `--help` prints it.
std::string root_help_text();

}  // namespace corvane::cli
