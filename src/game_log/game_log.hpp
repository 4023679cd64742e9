#pragma once

// Sharing the game's log through a public log-paste service: personal names, the home path
// and sign-in secrets taken out, the text cut to a bounded tail, and the two requests to the
// service (upload, delete).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::game_log {

// The service's display name, which starts its failure sentences.
inline constexpr std::string_view service_name = "mclo.gs";

// The most an upload carries: its last lines, and never more bytes than this.
inline constexpr std::size_t share_line_limit = 25000;
inline constexpr std::size_t share_byte_limit = 10485760;

// Where a shared log can be read, and what allows deleting it.
struct SharedLog {
  std::string url;
  std::string id;
  std::string token;
};

// The names to hide: saved account names, the "corvane-player.txt" of each game folder, the
// USER and USERNAME variables, the home folder's last component. At least 3 characters each,
// longest first, each once.
std::vector<std::string> mask_user_names(const std::vector<std::filesystem::path>& game_folders);
// The same rule over a list already gathered.
std::vector<std::string> names_to_hide(std::vector<std::string> names);

// The home path as "~" (with either kind of separator), then each name as "<player>" where it
// stands as a word (compared without case).
std::string replace_player_name(std::string_view log, const std::optional<std::filesystem::path>& home,
                                const std::vector<std::string>& names);

// Sign-in secrets a log may carry, each as "<redacted>": the rest of a "Session ID is" line,
// the parts of "token:<access>:<id>", JWT-shaped words, and the word after "--accessToken".
std::string scrub_secrets(std::string_view log);

// The last 25,000 lines, then whole lines dropped from the front until at most 10 MiB remain.
std::string share_tail(std::string_view text);

// CORVANE_LAUNCHER_PASTE_URL when set and not empty, else the service's built-in address.
std::string paste_base_url();

// The user's home folder; none when the system has none.
std::optional<std::filesystem::path> home_folder();

// Uploads the masked text (secrets scrubbed again and cut to its tail on the way).
std::expected<SharedLog, std::string> upload_log(std::string_view masked);

// Deletes a shared log with its token.
std::expected<void, std::string> delete_shared_log(std::string_view id, std::string_view token);

// Why the client crashed, from its crash report: the lines of the "Description:" block joined
// by spaces (the exception line above the stack trace); none when the report has none.
std::optional<std::string> crash_description(std::string_view report);

}  // namespace corvane::game_log
