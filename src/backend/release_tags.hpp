#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace corvane::backend {

enum class ReleaseChannel { release, nightly, snapshot };

// "nightly" or "nightly-…" is Nightly, "snapshot" or "snapshot-…" Snapshot, else a plain release.
ReleaseChannel release_channel(std::string_view tag);

// "Nightly <date> · <commit>" (or "Snapshot …") gives "nightly-<date>-<commit>".
std::optional<std::string> channel_tag_from_title(ReleaseChannel channel, std::string_view title);

// "<label>-YYYY-MM-DD-<commit>" with the channel's label and 7 to 40 lower-case hex digits.
bool is_dated_build_tag(ReleaseChannel channel, std::string_view tag);

// The comparison key of a release tag. Kinds order Numbers < Version < NightlyDate, which is
// the order of the variant's alternatives.
struct ReleaseTagKey {
  // Tags that are neither versions nor dated nightlies; trailing zeros are removed, so 1.2.0
  // and 1.2 are one key and a tag without a number is the empty list.
  struct Numbers {
    std::vector<std::uint64_t> values;
    auto operator<=>(const Numbers&) const = default;
  };
  // A numeric identifier orders before a text one.
  using Identifier = std::variant<std::uint64_t, std::string>;
  struct Version {
    std::uint64_t major = 0, minor = 0, patch = 0;
    bool has_no_pre_release = true;  // a release orders after its pre-releases
    std::vector<Identifier> pre_release;
    auto operator<=>(const Version&) const = default;
  };
  struct NightlyDate {
    std::string date;  // YYYY-MM-DD
    auto operator<=>(const NightlyDate&) const = default;
  };

  std::variant<Numbers, Version, NightlyDate> value;
  auto operator<=>(const ReleaseTagKey&) const = default;
};

// Every tag gets a key: nightly-YYYY-MM-DD… by date, "v" or "launcher@" with X.Y.Z (X at most
// 999) and an optional pre-release as a version, anything else as its list of numbers.
ReleaseTagKey parse_release_tag(std::string_view tag);

// The pre-release part of a tag split at `separator`: unsigned decimal parts (one leading
// "+" allowed, within 64 bits) become numbers, the rest texts; an empty part fails.
std::optional<std::vector<ReleaseTagKey::Identifier>> release_tag_parts(std::string_view pre_release,
                                                                        char separator = '.');

// Orders two release tags by their keys; greater means the first is the newer build. Equal
// keys are equal whatever the texts.
std::strong_ordering compare_release_tags(std::string_view a, std::string_view b);

// "nightly-YYYY-MM-DD…" gives its date; none for any other tag, also when the date is cut
// inside a UTF-8 character.
std::optional<std::string> nightly_date(std::string_view tag);

// ---------------------------------------------------------------------------------------------
// Launcher tags

// This build's own version label and its launcher tag "launcher@<label>".
std::string_view mirror_build_label();
std::string running_launcher_tag();

// The version of "launcher@X" or "launcher-vX" when X starts with an ASCII digit; none else.
std::optional<std::string> launcher_tag_version(std::string_view tag);
// "launcher@" + text when the text starts with an ASCII digit, else the text unchanged.
std::string launcher_tag_of(std::string_view version);
// Bare versions and launcher tags alike, by the tag order.
std::strong_ordering compare_launcher_versions(std::string_view a, std::string_view b);

// "launcher@…-mirror…" in any letter case of "mirror".
bool is_mirror_launcher_tag(std::string_view tag);
// "launcher@X.Y.Z-mirror.N" strictly (no leading zeros, lower case): the base version and N.
std::optional<std::pair<std::string, std::uint64_t>> parse_mirror_launcher_tag(std::string_view tag);
// Both parse strictly, have the same base version, and the candidate's number is greater.
bool is_newer_mirror_build(std::string_view candidate, std::string_view reference);
// Why a mirror launcher build may not replace the running launcher; none when it may.
std::optional<std::string> mirror_replace_refusal(std::string_view tag, const std::optional<std::string>& running);

// Plain releases at or below this tag are never picked or offered.
inline constexpr std::string_view plain_release_floor = "v0.2.97";

// "v", a digit and no "-": a stable release of the game client.
bool is_plain_release(std::string_view tag);

// The newest plain release above the floor, by the tag order; of equal ones the first.
std::optional<std::string> newest_plain_release(const std::vector<std::string>& tags);

}  // namespace corvane::backend
