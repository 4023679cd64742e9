#pragma once

// The icon text the command line accepts, and the game texture a texture icon shows.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "instances/record.hpp"

namespace corvane::instance_icons {

// A texture name (ASCII lower-case letters, digits and "_") or a colour "#rrggbb", lowered;
// else "{text}: give a block or item name (grass_block) or a colour (#3fa7d6)". The text is
// trimmed first.
std::expected<instances::Icon, std::string> parse_icon_text(std::string_view text);

// The picture of a texture icon in a game folder with unpacked assets: the block texture,
// else the item texture; none for a colour, a missing texture or a name that is no file name.
std::optional<std::filesystem::path> texture_file(const instances::Icon& icon,
                                                  const std::filesystem::path& game_folder);

}  // namespace corvane::instance_icons
