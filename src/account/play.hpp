#pragma once

// Handing a session to a game that is already running, proving a game session to Mojang's
// session server, and the offline developer command check.

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "account/worker.hpp"
#include "launch/command.hpp"

namespace corvane::account {

namespace session {

// Renews the account's sign-in (forced) and writes a read-once session file for it into the
// folder; otherwise the status that says why not.
std::expected<std::filesystem::path, SignInStatus> account_session_file(const std::filesystem::path& folder,
                                                                        const std::string& who);

// Tells Mojang's session server that the account joins the server id.
std::expected<void, std::string> join_server(const std::string& who, const std::string& server_id);

}  // namespace session

inline constexpr const char* offline_developer_text =
    "Offline developer session: single-player only; no account features.";

// Refuses a developer single-player command that still carries a session or multiplayer words.
std::expected<void, std::string> check_offline_developer_command(const launch::Command& command);

// Puts a hand-off on a client command: "--session-file" and its path, and the variables.
void apply_hand_off(launch::Command& command, const struct GameHandOff& handoff);

}  // namespace corvane::account
