#pragma once

// The `instance` command group: list, make, change and delete the launcher's instances.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "cli/commands.hpp"
#include "cli/dispatch.hpp"

namespace corvane::cli {

CommandResult run_instance(const CliCommand::Instance& command, bool json);

// A window size as typed: none for "default" (any letter case, the game's own size), else
// width and height, each 1 to 16384, split at the first x, X or U+00D7; "{text} isn't a
// window size: 1280x720, or default." otherwise.
std::expected<std::optional<std::array<std::uint32_t, 2>>, std::string> parse_window_size(std::string_view text);

}  // namespace corvane::cli
