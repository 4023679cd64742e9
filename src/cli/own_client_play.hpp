#pragma once

// `play` of a Corvane instance: the Corvane client signed in as the chosen account (or as an
// offline developer session), with the play options, run in the foreground.

#include "cli/commands.hpp"
#include "cli/dispatch.hpp"
#include "instances/store.hpp"

namespace corvane::cli {

CommandResult run_own_client_play(const CliCommand::Play& command, const instances::Instance& instance);

}  // namespace corvane::cli
