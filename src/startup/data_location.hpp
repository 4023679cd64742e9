#pragma once

#include <filesystem>

namespace corvane::data_location {

// The launcher's data root; never fails.
std::filesystem::path launcher_home();
// The game's data root; never fails.
std::filesystem::path game_home();

}  // namespace corvane::data_location
