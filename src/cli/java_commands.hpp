#pragma once

// The `java` command group: the runtimes Corvane downloaded and the Java installations of
// this computer, and the download of Mojang's runtime for a major version or component.

#include "cli/commands.hpp"
#include "cli/dispatch.hpp"

namespace corvane::cli {

CommandResult run_java(const CliCommand::Java& command, bool json);

}  // namespace corvane::cli
