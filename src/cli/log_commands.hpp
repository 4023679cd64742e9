#pragma once

// `logs`: the end of the game's log, or its newest crash report.

#include "cli/commands.hpp"
#include "cli/dispatch.hpp"

namespace corvane::cli {

CommandResult run_logs(const CliCommand::Logs& command, bool json);

}  // namespace corvane::cli
