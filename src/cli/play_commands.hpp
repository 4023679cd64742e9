#pragma once

// `play`: starts an instance's game from the terminal and waits for its end; the command's
// exit code is the game's. The shared foreground runner and the post-exit hook live here too.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/commands.hpp"
#include "cli/dispatch.hpp"
#include "instances/record.hpp"
#include "launch/command.hpp"

namespace corvane::cli {

CommandResult run_play(const CliCommand::Play& command);

// Runs a prepared program in the foreground with its folders leased as in use; the result is
// its exit code. Interrupts and hang-ups of the terminal are passed to its process group.
CommandResult run_foreground(launch::Command command);

// The address of a saved server of the game folder's list (by position from 1 or name),
// else the text itself.
std::string java_server_address(const std::filesystem::path& game_folder, std::string_view text);

// Runs the instance's post-exit command after the game and waits for it; its failures are
// told on standard error only.
void post_exit_hook(const instances::Launch& hooks, const std::filesystem::path& game_folder,
                    const std::vector<std::pair<std::string, std::string>>& hook_env);

}  // namespace corvane::cli
