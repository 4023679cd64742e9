#pragma once

#include "cli/commands.hpp"
#include "cli/dispatch.hpp"

namespace corvane::cli {

// Starts this program `--repeats` times (0 counts as 1) and prints the report's path.
CommandResult run_benchmark(const CliCommand::Benchmark& command, bool json);

}  // namespace corvane::cli
