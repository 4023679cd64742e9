#pragma once

// The `packs` command group: an instance's resource and shader packs, listed, added, turned
// on or off in the game's choices, and moved to the trash.

#include <filesystem>
#include <string_view>

#include "cli/commands.hpp"
#include "cli/dispatch.hpp"
#include "packs/packs.hpp"

namespace corvane::cli {

CommandResult run_packs(const CliCommand::Packs& command, bool json);

// Finds the pack by file name or title, turns it on or off and prints "{title} is on."
// or "... off.".
CommandResult set_pack_state(const std::filesystem::path& game_folder, packs::PackKind kind, std::string_view pack,
                             bool on);

}  // namespace corvane::cli
