#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backend/game_release.hpp"
#include "release_mirror/release_mirror.hpp"

namespace corvane::nightly {

std::optional<std::string> nightly_suffix(std::string_view tag);
std::optional<std::string> nightly_title(std::string_view tag);
std::string short_date(std::string_view date);
std::optional<std::string> update_label(std::string_view tag);

struct DayAndTime {
  std::string day;
  std::optional<std::string> time;
};
std::optional<DayAndTime> parse_nightly_tag(std::string_view tag);
std::optional<std::string> build_time_label(std::string_view tag);
std::string short_commit(std::string_view text);

std::string tag_from_title(const GameRelease& release);
// Puts the Nightly builds of a release list (those with a source tag and a published day)
// into the nightly table, which orders two builds of one day.
void remember_builds(const std::vector<GameRelease>& releases);

// (tag, week start or none)
using Pick = std::pair<std::string, std::optional<std::string>>;
std::vector<Pick> weekly_picks(const std::vector<GameRelease>& releases);
std::optional<GameRelease> first_weekly_pick(const std::vector<GameRelease>& releases);
std::optional<GameRelease> offered_weekly_build(const std::vector<GameRelease>& releases,
                                                const std::vector<std::string>& installed,
                                                const std::optional<GameRelease>& current);
std::optional<std::string> pick_build_tag(const std::vector<std::string>& tags, const std::optional<std::string>& preferred);

// A release as the build channel list sees it.
struct ReleaseEntry {
  std::string tag;
  std::optional<PlatformDownload> asset;
  std::optional<std::string> nightly;  // the nightly part: the dated nightly tag of the build
  bool prerelease = false;
};

struct Choice {
  std::string tag;
  std::optional<std::string> week;
  bool operator==(const Choice&) const = default;
};

std::vector<Choice> stable_choices(const std::vector<ReleaseEntry>& releases);
std::vector<Choice> channel_choices(const std::vector<ReleaseEntry>& releases);

// A GitHub release object that is one of the built-in releases, with its published time
// replaced by the pinned one; none otherwise.
std::optional<nlohmann::ordered_json> read_release_entry(const nlohmann::ordered_json& release,
                                                 const std::vector<release_mirror::BuiltInRelease>& table);

}  // namespace corvane::nightly

namespace corvane::release_selection {

// The platform asset of `entry` when its tag is `wanted` byte for byte (no case folding, no
// trimming); none for another tag or a release without the asset. The choice of a release by
// its tag asks this of each candidate record in turn. It lives beside the record it reads.
std::optional<PlatformDownload> asset_of_tag(std::string_view wanted, nightly::ReleaseEntry entry);

}  // namespace corvane::release_selection
