#pragma once

// The `screenshots` command group: the screenshots the game took, listed or moved to the trash.

#include "cli/commands.hpp"
#include "cli/dispatch.hpp"

namespace corvane::cli {

CommandResult run_screenshots(const CliCommand::Screenshots& command, bool json);

}  // namespace corvane::cli
