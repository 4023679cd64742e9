#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::backend {

enum class ReleaseChannel { release, nightly, snapshot };

// "nightly" or "nightly-…" is Nightly, "snapshot" or "snapshot-…" Snapshot, else a plain release.
ReleaseChannel release_channel(std::string_view tag);

// "Nightly <date> · <commit>" (or "Snapshot …") gives "nightly-<date>-<commit>".
std::optional<std::string> channel_tag_from_title(ReleaseChannel channel, std::string_view title);

// Orders two release tags; greater means the first is the newer build. Plain version tags
// compare by version, dated nightly tags by date (then by the rest), other tags as text;
// between kinds, a plain release is newer than a dated nightly, which is newer than any other tag.
std::strong_ordering compare_release_tags(std::string_view a, std::string_view b);

}  // namespace corvane::backend
