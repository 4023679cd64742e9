#pragma once

// Which game folder an instance command works in.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace corvane::cli {

// The game folder of the instance that `instance` names (its id, its name in any ASCII case,
// or the part of its id after the colon), or of the selected instance when none is named;
// "No instance {name}: corvane-launcher instance list shows them" when nothing matches.
std::expected<std::filesystem::path, std::string> instance_game_dir(const std::optional<std::string>& instance);

}  // namespace corvane::cli
