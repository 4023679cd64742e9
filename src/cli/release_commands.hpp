#pragma once

// The release commands: `versions`, `install`, `remove`, `notes`, `links` and `update --check`.

#include "cli/commands.hpp"
#include "cli/dispatch.hpp"

namespace corvane::cli {

CommandResult run_versions(const CliCommand::Versions& command, bool json);
CommandResult run_install(const CliCommand::Install& command, bool json);
CommandResult run_remove(const CliCommand::Remove& command);
CommandResult run_links(bool json);
CommandResult run_notes(const CliCommand::Notes& command, bool json);
CommandResult run_update(const CliCommand::Update& command, bool json);

}  // namespace corvane::cli
