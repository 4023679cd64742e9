#pragma once

// Where an installed client build keeps the data it makes, and whether the game's sounds
// reached it.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::backend {

// <version folder>/.local/corvane-client/<Minecraft version of its research lock> ("26.3"
// when the lock names none, or names no plain folder name).
std::expected<std::filesystem::path, std::string> version_client_data_dir(std::string_view tag);

// The build's client data folder holds assets/minecraft/sounds.json; false on any error.
bool client_assets_present(std::string_view tag);

}  // namespace corvane::backend
