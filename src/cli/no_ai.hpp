#pragma once

#include <filesystem>
#include <string_view>

namespace corvane::cli {

// The game's data home as the command line needs it before the start-up roots are
// resolved: CORVANE_HOME when set and not empty, else the default folder.
std::filesystem::path game_home_for_extras();

// Whether the `noAi` key of the extras text is on: the first line whose key is
// `noAi` and whose value is exactly "true".
bool parse_no_ai(std::string_view text);

// The No AI flag of the game home's extras file; a missing or unreadable file is off.
bool read_no_ai();

}  // namespace corvane::cli
