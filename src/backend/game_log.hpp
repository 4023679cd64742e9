#pragma once

// The game's log and crash reports in a game folder: `logs/latest.log` and the "crash-*.txt"
// files of `crash-reports`.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane::backend {

// The most text the end of a log gives, whatever the lines: a log with enormous lines is
// cut at its front rather than read whole.
inline constexpr std::uint64_t game_log_tail_limit = 16ull << 20;

struct GameLogRead {
  std::filesystem::path path;
  std::string text;
};

// The last `lines` lines of `<game home>/logs/latest.log` (0 counts as 1), each ending in a
// line feed; with `crash`, the newest crash report whole.
std::expected<GameLogRead, std::string> read_game_log(std::uint64_t lines, bool crash);

// The last `lines` lines of a log file, read from its end in blocks (invalid UTF-8 shown as
// U+FFFD, CR LF as LF), at most `limit` bytes of it.
std::expected<std::string, std::string> log_tail(const std::filesystem::path& path, std::uint64_t lines,
                                                 std::uint64_t limit = game_log_tail_limit);

// The crash reports of a folder, oldest first; empty when it cannot be listed.
std::vector<std::filesystem::path> crash_reports(const std::filesystem::path& folder);
std::optional<std::filesystem::path> newest_crash_report();
// The newest report of `<game folder>/crash-reports` written at or after `moment`.
std::optional<std::filesystem::path> crash_report_since(const std::filesystem::path& game_folder,
                                                        std::filesystem::file_time_type moment);

}  // namespace corvane::backend
