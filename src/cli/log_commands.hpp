#pragma once

// `logs`: the end of the game's log, or its newest crash report. `share-log` and
// `unshare-log`: an instance's log on the log-paste service, and its deletion.

#include "cli/commands.hpp"
#include "cli/dispatch.hpp"

namespace corvane::cli {

CommandResult run_logs(const CliCommand::Logs& command, bool json);
CommandResult run_share_log(const CliCommand::ShareLog& command, bool json);
CommandResult run_unshare_log(const CliCommand::UnshareLog& command);

}  // namespace corvane::cli
