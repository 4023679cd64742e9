#pragma once

// Preparing a start of the Corvane client from the command line and the agent tools: the
// sign-in handed over as a session file, or, for developer builds of the client, the offline
// developer session that plays single-player without any account.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "launch/command.hpp"

namespace corvane::account {

// Whether `tag` may be played as an offline developer session: CORVANE_LAUNCHER_DEVELOPER_OFFLINE
// is exactly "1" and the build (or the build a native or imported build stands on) is an
// installed developer build whose record reads; a native build only while it was made from
// the developer build's current commit.
bool offline_developer_session(std::string_view tag);

// The same for the version of the selected instance; false for a Java instance or when its
// version cannot be found.
bool selected_offline_developer_session();

// The command that starts the client of `tag` (not started), signed in as the account named
// (name or uuid) or the selected one, or as an offline developer session when no account is
// named and the build allows it. Steps are told on standard error. The session files written
// for it stay listed for deletion.
std::expected<launch::Command, std::string> play_own_client(std::string_view tag,
                                                            const std::optional<std::string>& who);
std::expected<launch::Command, std::string> play_own_client_default(std::string_view tag);

}  // namespace corvane::account
