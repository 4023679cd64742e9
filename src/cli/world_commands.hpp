#pragma once

// The `worlds` command group: an instance's worlds, listed, backed up, copied or moved to
// the trash.

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "cli/cli_json.hpp"
#include "cli/commands.hpp"
#include "cli/dispatch.hpp"
#include "worlds/worlds.hpp"

namespace corvane::cli {

CommandResult run_worlds(const CliCommand::Worlds& command, bool json);

// The JSON object of one world.
std::expected<cli_json::Value, std::string> world_json(const WorldSummary& world);

// The folder names of the named worlds, or the first name's look-up failure (and then no
// names at all).
std::expected<std::vector<std::string>, std::string> find_worlds(const std::filesystem::path& game_folder,
                                                                 std::span<const std::string> names);

}  // namespace corvane::cli
