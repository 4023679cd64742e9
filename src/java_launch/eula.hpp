#pragma once

// Whether the player agreed to the Minecraft EULA for the dedicated server, as the server's
// own eula.txt records it, and writing that agreement.

#include <expected>
#include <filesystem>
#include <string>

namespace corvane::java_launch {

inline constexpr const char* eula_address = "https://aka.ms/MinecraftEULA";

// Creates the folder and replaces its eula.txt with the agreement.
std::expected<void, std::string> write_eula(const std::filesystem::path& server_folder);

// True when a line of eula.txt, trimmed, is exactly "eula=true".
bool eula_accepted(const std::filesystem::path& server_folder);

}  // namespace corvane::java_launch
