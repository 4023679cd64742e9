#pragma once

// Opt-in telemetry: reports wait in the outbox of the game's data home (`telemetry/outbox`,
// shared with the game client, which adds its own) until the uploader sends them in batches
// to the collector. Nothing is sent unless the player allowed the report's kind.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace corvane::telemetry {

// The report kinds, in the order of the consent choices.
enum class Kind : std::uint8_t { perf, crash, bug, benchmark };
inline constexpr std::array<std::string_view, 4> kind_names{"perf", "crash", "bug", "benchmark"};

// The player's answer in `telemetry/consent.json`; a missing or unreadable file is the empty
// record (nothing answered, nothing allowed).
struct Consent {
  std::uint32_t version = 0;
  std::uint64_t answered = 0;
  std::array<bool, 4> choices{};  // performance, crashes, bugs, benchmarks
  std::string install_id;
  // Answered (version above 1), with an install ID, and the kind's choice on.
  bool allows(Kind kind) const;
};
Consent read_consent(const std::filesystem::path& home);

// One queued report: its envelope, with the kind's record kept as it was written.
struct Item {
  std::uint32_t day = 0;
  std::string source;  // "launcher" or "game"
  std::string version;
  Kind kind = Kind::perf;
  nlohmann::ordered_json data;
  // Compact JSON with the keys in their order, the payload merged into the item.
  std::string compact() const;
};
// An item from an outbox file's text; none when the text is not an item.
std::optional<Item> parse_item(std::string_view text);

// The uploader's state in `telemetry/upload.json`; absent keys and unreadable files read as 0.
struct State {
  std::uint32_t day = 0;
  std::uint32_t batches = 0;   // batches answered on `day`
  std::uint32_t failures = 0;  // consecutive failed attempts, at most 16
  std::uint64_t retry_at = 0;  // seconds since 1970: nothing is sent before
};
State read_state(const std::filesystem::path& home);
// A failure to write is ignored: the next run starts from the previous file.
void save_state(const std::filesystem::path& home, const State& state);

// What one run of the uploader did.
struct Nothing {};
struct Later {};
struct Sent {
  std::uint64_t items = 0;
  std::uint64_t batches = 0;
};
struct Failed {
  std::string text;
};
using FlushOutcome = std::variant<Nothing, Later, Sent, Failed>;

// The collector's base address from CORVANE_TELEMETRY_URL (read anew each time): none when it
// is "0", "off" or "none", which turns sending off.
std::optional<std::string> endpoint();

// Whole days since 1970-01-01 UTC, 0 before.
std::uint32_t today();
// n random bytes as 2n lowercase hex digits.
std::string random_hex(std::size_t bytes);

// Replaces a telemetry file whole, through "{stem}.tmp-{8 hex digits}" beside it.
std::expected<void, std::string> write_atomically(const std::filesystem::path& path, std::string_view bytes);

// The outbox's ".json" files with their sizes, sorted by path; empty when it can't be read.
std::vector<std::pair<std::filesystem::path, std::uint64_t>> list_outbox(const std::filesystem::path& home);
// The outbox items the consent allows, in outbox order. Files that are no item, or whose kind
// is not allowed, are deleted.
std::vector<std::pair<std::filesystem::path, Item>> pending_reports(const std::filesystem::path& home);

// Sends what waits, in batches of at most 64 items, at most 8 answered batches a day, with a
// back-off after failures.
FlushOutcome upload(const std::filesystem::path& home, const std::string& base);

// Sends the outbox of the game's data home; Nothing when sending is turned off.
FlushOutcome flush_outbox();

// The body of the thread the main window starts once: one flush, its outcome dropped.
void flush_in_background();

}  // namespace corvane::telemetry
