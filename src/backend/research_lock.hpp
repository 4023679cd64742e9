#pragma once

// Readers of "research-lock.json", which an installed Corvane client build carries in its
// version folder: the Minecraft version the build targets and its client and server digests.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace corvane::backend {

// minecraft.<member> of a parsed document, copied; null when absent.
nlohmann::json research_lock_value(const nlohmann::json& document, std::string_view member);
// minecraft.version and minecraft.server_sha1 when both are texts; none otherwise or when
// the file is missing, unreadable or not JSON.
std::optional<std::pair<std::string, std::string>> research_lock_game_and_server(const std::filesystem::path& folder);
// minecraft.version, client_sha1 and server_sha1 as they are (null when absent); none when
// the file is missing, unreadable or not JSON.
std::optional<std::array<nlohmann::json, 3>> research_lock_fields(const std::filesystem::path& folder);

}  // namespace corvane::backend
