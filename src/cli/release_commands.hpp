#pragma once

// The release commands: `versions`, `install` and `remove`.

#include "cli/commands.hpp"
#include "cli/dispatch.hpp"

namespace corvane::cli {

CommandResult run_versions(const CliCommand::Versions& command, bool json);
CommandResult run_install(const CliCommand::Install& command, bool json);
CommandResult run_remove(const CliCommand::Remove& command);

}  // namespace corvane::cli
