#include "nightly/nightly.hpp"

#include <gtest/gtest.h>

#include "backend/release_tags.hpp"

namespace corvane::nightly {
namespace {

GameRelease release(std::string tag, bool download = true, std::optional<std::string> published = std::nullopt) {
  GameRelease r;
  r.tag = std::move(tag);
  if (download) r.platform_download = PlatformDownload{"https://x/" + r.tag, 10};
  r.published_tag = std::move(published);
  return r;
}

TEST(NightlyNaming, DatesSuffixesAndTitles) {
  struct Case {
    std::string tag;
    std::optional<std::string> date, suffix, title;
  } cases[] = {
      {"nightly-2026-11-22", "2026-11-22", std::nullopt, "Nightly"},
      {"nightly-2026-11-22-", "2026-11-22", std::nullopt, "Nightly"},
      {"nightly-2026-11-22-f1bb66f", "2026-11-22", "f1bb66f", "Nightly \xC2\xB7 f1bb66f"},
      {"nightly-2026-11-22x", "2026-11-22", std::nullopt, "Nightly"},
      {"nightly-2026-1-22", std::nullopt, std::nullopt, std::nullopt},
      {"Nightly-2026-11-22", std::nullopt, std::nullopt, std::nullopt},
      {"nightly", std::nullopt, std::nullopt, std::nullopt},
      {"v0.2.97", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    EXPECT_EQ(backend::nightly_date(c.tag), c.date);
    EXPECT_EQ(nightly_suffix(c.tag), c.suffix);
    EXPECT_EQ(nightly_title(c.tag), c.title);
  }
}

TEST(NightlyNaming, ShortDatesAndCommits) {
  EXPECT_EQ(short_date("2026-11-02"), "Nov 2");
  EXPECT_EQ(short_date("2026-01-22"), "Jan 22");
  EXPECT_EQ(short_date("2026-11-00"), "Nov ");
  EXPECT_EQ(short_date("2026-13-01"), "2026-13-01");
  EXPECT_EQ(short_date("2026-12"), "Dec ");
  EXPECT_EQ(short_date("2026-1"), "2026-1");
  EXPECT_EQ(short_commit(std::string(40, 'a')), "aaaaaaaaa\xE2\x80\xA6");
  EXPECT_EQ(short_commit(std::string(39, 'a')), std::string(39, 'a'));
  EXPECT_EQ(short_commit(std::string(39, 'a') + "g"), std::string(39, 'a') + "g");
}

TEST(NightlyNaming, TagsFromTitles) {
  GameRelease r;
  r.day = "2026-11-20";
  struct Case {
    std::string title, tag;
  } cases[] = {
      {"Nightly 2026-11-22 \xC2\xB7 f1bb66f", "nightly-2026-11-22-f1bb66f"},
      {"Nightly", "nightly-2026-11-20"},
      {"Nightly 2026-11-22 \xC2\xB7 f1bx66f", "nightly-2026-11-22"},
      {"Nightly 2026-11-22 \xC2\xB7 ", "nightly-2026-11-22"},
      {"Nightly 22 Nov \xC2\xB7 abc", "nightly-2026-11-20-abc"},
      {"nightly 2026-11-22 \xC2\xB7 abc", "nightly-2026-11-20"},
      {"Nightly 2026-11-22 \xC2\xB7 ABC \xC2\xB7 extra", "nightly-2026-11-22-ABC"},
  };
  for (const auto& c : cases) {
    r.name = c.title;
    EXPECT_EQ(tag_from_title(r), c.tag) << c.title;
  }
}

TEST(NightlyNaming, LabelsUseKnownBuilds) {
  auto build = [](std::string tag, std::string day, std::string time) {
    GameRelease r = release(std::move(tag), true, "nightly");
    r.day = std::move(day);
    r.time = std::move(time);
    return r;
  };
  remember_builds({build("nightly-2026-11-22-aaaaaaa", "2026-11-22", "09:15"),
                   build("nightly-2026-11-22-bbbbbbb", "2026-11-22", "21:01"),
                   build("nightly-2026-11-21-ccccccc", "2026-11-21", "10:00")});
  EXPECT_EQ(update_label("nightly-2026-11-22-bbbbbbb"), "the Nov 22, 21:01 UTC update");
  EXPECT_EQ(update_label("nightly-2026-11-21-ccccccc"), "the Nov 21 update");
  EXPECT_EQ(update_label("nightly-2026-10-05-ddddddd"), "the Oct 5 update");
  EXPECT_EQ(update_label("v0.2.98"), std::nullopt);
  EXPECT_EQ(build_time_label("nightly-2026-11-22-aaaaaaa"), "09:15");
  // A later list keeps builds that vanished from it.
  remember_builds({build("nightly-2026-11-22-aaaaaaa", "2026-11-22", "09:15")});
  EXPECT_EQ(update_label("nightly-2026-11-22-bbbbbbb"), "the Nov 22, 21:01 UTC update");
}

TEST(NightlyPicks, WeeklyPicks) {
  // Plain releases newer than the floor win.
  auto plain = weekly_picks({release("v0.2.97"), release("v0.2.98"), release("launcher-v0.3.0")});
  EXPECT_EQ(plain, (std::vector<Pick>{{"v0.2.98", std::nullopt}}));
  // With v0.2.97 alone it falls back to nightly builds, one per ISO week, newest week first.
  auto weekly = weekly_picks({release("v0.2.97"), release("nightly-2026-11-16-aaaaaaa", true, "nightly"),
                              release("nightly-2026-11-22-bbbbbbb", true, "nightly"),
                              release("nightly-2026-11-24-ccccccc", true, "nightly"),
                              release("nightly-2026-11-25-ddddddd", false, "nightly")});
  EXPECT_EQ(weekly, (std::vector<Pick>{{"nightly-2026-11-24-ccccccc", "2026-11-23"},
                                       {"nightly-2026-11-22-bbbbbbb", "2026-11-16"}}));
  EXPECT_TRUE(weekly_picks({}).empty());

  auto releases = std::vector<GameRelease>{release("nightly-2026-11-24-ccccccc", true, "nightly")};
  EXPECT_EQ(first_weekly_pick(releases)->tag, "nightly-2026-11-24-ccccccc");
  EXPECT_TRUE(offered_weekly_build(releases, {}, std::nullopt));
  EXPECT_FALSE(offered_weekly_build(releases, {"nightly-2026-11-24-ccccccc"}, std::nullopt));
  EXPECT_FALSE(offered_weekly_build(releases, {}, releases[0]));
  auto other = releases[0];
  other.platform_download->size = 11;
  EXPECT_TRUE(offered_weekly_build(releases, {}, other));
}

TEST(NightlyPicks, PickBuildTag) {
  using Tags = std::vector<std::string>;
  struct Case {
    Tags tags;
    std::optional<std::string> preferred, picked;
  } cases[] = {
      {{"v0.2.97", "v0.2.98", "v0.2.99", "nightly-2026-11-22"}, "nightly-2026-11-22", "v0.2.99"},
      {{"v0.2.97", "nightly-2026-11-22", "nightly-2026-11-25-abc"}, "v0.2.50", "nightly-2026-11-25-abc"},
      {{"v0.2.97", "nightly-2026-11-25-abc"}, "nightly-2026-11-22", "nightly-2026-11-22"},
      {{"v0.2.97", "nightly-2026-11-25-abc"}, "", ""},
      {{"v0.2.97", "nightly-2026-11-25-abc"}, "v0.2.97", "nightly-2026-11-25-abc"},
      {{"v0.2.97"}, std::nullopt, std::nullopt},
      {{}, "v0.3.0", "v0.3.0"},
      {{"v0.2.98-rc1", "nightly"}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(pick_build_tag(c.tags, c.preferred), c.picked) << c.tags.size();
  EXPECT_EQ(backend::newest_plain_release({"v0.2.98", "v0.2.100", "v0.2.99"}), "v0.2.100");
}

TEST(NightlyPicks, StableChoices) {
  PlatformDownload asset{"https://x", 1};
  std::vector<ReleaseEntry> releases{{"v0.2.97", asset, std::nullopt, false},
                                     {"v0.2.98", asset, std::nullopt, false},
                                     {"launcher-v0.3.0", asset, std::nullopt, false},
                                     {"launcher@1.0", asset, std::nullopt, false},
                                     {"v0.2.99", asset, std::nullopt, true},
                                     {"v0.3.0", std::nullopt, std::nullopt, false},
                                     {"nightly-2026-11-23-a", asset, "nightly-2026-11-23-a", false}};
  EXPECT_EQ(stable_choices(releases), (std::vector<Choice>{{"v0.2.98", std::nullopt}}));
  EXPECT_EQ(channel_choices(releases), (std::vector<Choice>{{"v0.2.98", std::nullopt}}));
  releases.erase(releases.begin() + 1);
  EXPECT_EQ(channel_choices(releases), (std::vector<Choice>{{"nightly-2026-11-23-a", "2026-11-23"}}));
}

TEST(NightlyPinning, ReadReleaseEntry) {
  std::vector<release_mirror::BuiltInRelease> table{
      {"nightly", "nightly-2026-11-22-f1bb66f", "", "SHA256SUMS.v2.sig", "", "2026-11-22T21:01:10Z"},
      {"v0.2.97", "v0.2.97", "", "SHA256SUMS.sig", "", "2026-10-28T20:57:32Z"}};
  nlohmann::ordered_json object{
      {"tag_name", "nightly"}, {"name", "Nightly 2026-11-22 \xC2\xB7 f1bb66f"}, {"published_at", "x"}};
  auto pinned = read_release_entry(object, table);
  ASSERT_TRUE(pinned);
  EXPECT_EQ((*pinned)["published_at"], "2026-11-22T21:01:10Z");
  object["name"] = "Nightly 2026-11-23 \xC2\xB7 aaaaaaa";
  EXPECT_FALSE(read_release_entry(object, table));
  object.erase("name");
  EXPECT_FALSE(read_release_entry(object, table));
  EXPECT_EQ((*read_release_entry({{"tag_name", "v0.2.97"}}, table))["published_at"], "2026-10-28T20:57:32Z");
  EXPECT_FALSE(read_release_entry({{"tag_name", "v0.2.98"}}, table));
  EXPECT_FALSE(read_release_entry({{"tag_name", 5}}, table));
}

}  // namespace
}  // namespace corvane::nightly

namespace corvane::release_selection {
namespace {

TEST(AssetOfTag, OnlyTheExactTagGivesItsAsset) {
  const PlatformDownload asset{"https://x/v1.2.0/game.zip", 42};
  struct Case {
    const char* wanted;
    const char* tag;
    bool has_asset;
    std::optional<PlatformDownload> expected;
  };
  for (const Case& c : {Case{"v1.2.0", "v1.2.0", true, asset}, Case{"v1.2.0", "v1.2.0", false, std::nullopt},
                        Case{"v1.2.0", "V1.2.0", true, std::nullopt}, Case{"v1.2.0", "v1.2.0 ", true, std::nullopt},
                        Case{"v1.2", "v1.2.0", true, std::nullopt}}) {
    nightly::ReleaseEntry entry{.tag = c.tag};
    if (c.has_asset) entry.asset = asset;
    EXPECT_EQ(asset_of_tag(c.wanted, std::move(entry)), c.expected) << c.wanted << " / " << c.tag;
  }
}

}  // namespace
}  // namespace corvane::release_selection
