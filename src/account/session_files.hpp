#pragma once

// Sessions handed to the Corvane client: short-lived session files in the game home's
// "sessions" folder (0700; each file 0600), the process-wide register of the files this process
// wrote, their clean-up, the split-screen list and the hand-off record.

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "account/session.hpp"

namespace corvane::account {

// "sessions" in the game home given.
std::filesystem::path sessions_folder(const std::filesystem::path& game_home);

// Writes a new session file ("session-" + 24 hexadecimal digits + ".json") into the folder and
// gives its path. Older files of the folder (120 s) go first, except those a running start of
// any launcher process still holds.
std::expected<std::filesystem::path, std::string> write_session_file(const std::filesystem::path& folder,
                                                                     const Account& account, const Secrets& secrets);
// The same, and the file is listed for deletion: by the "Session files" thread once it is
// older than 120 s and no start is in progress, or by delete_session_files.
std::expected<std::filesystem::path, std::string> register_session_file(const std::filesystem::path& folder,
                                                                        const Account& account,
                                                                        const Secrets& secrets);
// Deletes every listed file now and empties the list (at the end of a command, when the
// started game has ended).
void delete_session_files();
inline void remove_session_files() { delete_session_files(); }
// Deletes one listed file (the game read it) and drops it from the list.
void delete_session_file(const std::filesystem::path& path);

// While one exists, a game start is in progress: the "Session files" thread sweeps nothing.
class SessionStartGuard {
 public:
  SessionStartGuard();
  ~SessionStartGuard();
  SessionStartGuard(const SessionStartGuard&) = delete;
  SessionStartGuard& operator=(const SessionStartGuard&) = delete;
};

// The body of the "Session files" thread; ends when the list is empty.
void sweep_session_files();
// Paths listed now (tests).
std::vector<std::filesystem::path> listed_session_files();

struct GameHandOff {
  std::map<std::string, std::string> environment;  // none, or CORVANE_ACCOUNT_SESSIONS
  std::optional<std::filesystem::path> session_file;
  std::optional<std::string> reason;  // why there is no usable session file
};

// The split-screen list of the other saved accounts, when "corvane-extras.txt" of the game
// home turns it on.
std::map<std::string, std::string> splitscreen_sessions(const std::filesystem::path& game_home, Accounts& accounts,
                                                        const std::optional<std::string>& playing_uuid);

GameHandOff hand_off_session(const std::filesystem::path& game_home, const FoundSession& found,
                             std::map<std::string, std::string> splitscreen);

// The hand-off of the selected account. Fails with a text, or without one when no account is
// signed in. An account that cannot give a usable session never plays as another one: the
// hand-off then has no file and says why.
std::expected<GameHandOff, std::optional<std::string>> session_for_play(const std::filesystem::path& game_home);
// The same for the named account (name or uuid), selected for this play only.
std::expected<GameHandOff, std::optional<std::string>> session_for_play_as(const std::filesystem::path& game_home,
                                                                           const std::string& who);

}  // namespace corvane::account
