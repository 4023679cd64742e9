#pragma once

// The `multiplayer` command group: the servers of an instance's Multiplayer screen
// (servers.dat), listed, added and removed.

#include "cli/commands.hpp"
#include "cli/dispatch.hpp"

namespace corvane::cli {

CommandResult run_multiplayer(const CliCommand::Multiplayer& command, bool json);

}  // namespace corvane::cli
