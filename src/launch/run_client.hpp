#pragma once

// Asking an installed build of the Corvane client which launch options it supports, before
// it is played as an offline developer session: the client's "--launch-api" switch prints
// them as JSON and exits.

#include <expected>
#include <string>
#include <string_view>

namespace corvane::launch {

// Whether a "--launch-api" answer lists "--developer-single-player" without a value. An
// answer that cannot be read lists nothing.
bool answer_enforces_developer_single_player(std::string_view answer);

// Runs the build's client with "--launch-api" and waits for its end; success when it
// enforces developer single-player, else the text that explains why it cannot be played.
std::expected<void, std::string> run_client(std::string_view tag);

}  // namespace corvane::launch
