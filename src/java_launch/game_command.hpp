#pragma once

// The command that is really started for an instance: the game command recorded for the run
// leases, moved into its run slot when it plays a client build, then the instance's launch
// hooks applied (pre-launch command run, wrapper in front, variables set).

#include <atomic>
#include <expected>
#include <string>

#include "instances/record.hpp"
#include "instances/store.hpp"
#include "launch/command.hpp"
#include "launch/game_command.hpp"

namespace corvane::java_launch {

launch::Hooks hooks_of(const instances::Launch& launch);

std::expected<launch::Command, std::string> build_game_command(launch::Command game, const instances::Launch& hooks,
                                                               const std::atomic<bool>& cancel);

// The same for the command line: nothing cancels the pre-launch command.
std::expected<launch::Command, std::string> game_command_for(launch::Command game, const instances::Instance& instance);

}  // namespace corvane::java_launch
