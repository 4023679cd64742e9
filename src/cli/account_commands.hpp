#pragma once

// The `account` command group: list the saved accounts, sign in with a device code, renew a
// session, hand a running game a session file, sign out, and pick the account that plays.

#include "cli/commands.hpp"
#include "cli/dispatch.hpp"

namespace corvane::cli {

CommandResult run_account(const CliCommand::Account& command, bool json);

}  // namespace corvane::cli
