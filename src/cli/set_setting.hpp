#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "backend/settings_file.hpp"

namespace corvane::cli {

// Checks the value text of one `settings KEY VALUE` key and writes it into the record; on
// failure the record is left as it was and the message says what the key takes.
std::expected<void, std::string> set_setting(Settings& settings, std::string_view key, std::string_view value);

// "on" or "true", "off" or "false", exactly.
std::expected<bool, std::string> parse_on_off(std::string_view text);

std::string architecture_hint();

// The readers of two value words (trimmed, any ASCII case).
std::optional<WhilePlaying> parse_while_playing(std::string_view text);
std::optional<GameArchitecture> parse_game_architecture(std::string_view text);

// Whether this machine's processor is 64-bit Arm.
bool is_arm64_machine();

}  // namespace corvane::cli
