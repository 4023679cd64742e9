// Reading GitHub release lists into release records, and the records the install offers.

#include "releases/release_list.hpp"

#include <gtest/gtest.h>

#include "corvane/test/temp_home.hpp"

namespace corvane::releases {
namespace {

using Json = nlohmann::ordered_json;

std::vector<std::string> tags(const std::vector<PlatformRelease>& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.tag);
  return out;
}

TEST(ReleaseList, KeepsClientTagsAndReadsTheRecord) {
  test::ScopedEnv site("CORVANE_GITHUB_SITE_URL", "http://127.0.0.1:9");
  auto list = Json::parse(R"([
    {"tag_name": "v0.2.97", "name": "Old", "published_at": "2026-11-22"},
    {"tag_name": "vX1"}, {"tag_name": "launcher@0.2.110"}, {"tag_name": 7},
    {"tag_name": "v2026.1.1", "draft": true},
    {"tag_name": "v2026.1.2", "draft": "true", "prerelease": true, "body": "a\r\nb\rc\n",
     "name": "Two", "published_at": "2026-11-22T14:05:00Z",
     "assets": [{"name": "corvane-linux-x86_64.tar.gz", "size": 1.5},
                {"name": "corvane-linux-x86_64.tar.gz", "size": -1},
                {"name": "other.zip", "size": 3},
                {"name": "corvane-linux-x86_64.tar.gz", "size": 42, "browser_download_url": "http://elsewhere/x"}]},
    {"tag_name": "nightly-2026-11-22-1a2b3c4"}
  ])");
  auto records = client_releases_from_json(list, std::string("corvane-linux-x86_64.tar.gz"));
  // Date-like tags are plain numbers, which order below versions such as v0.2.97.
  ASSERT_EQ(tags(records), (std::vector<std::string>{"nightly-2026-11-22-1a2b3c4", "v0.2.97", "v2026.1.2"}));
  const auto& two = records[2];
  EXPECT_EQ(two.name, "Two");
  EXPECT_EQ(two.notes, "a\nb\rc\n");
  EXPECT_EQ(two.day, "2026-11-22");
  EXPECT_EQ(two.time, "14:05");
  EXPECT_TRUE(two.prerelease);
  ASSERT_TRUE(two.platform_download);
  EXPECT_EQ(two.platform_download->url,
            "http://127.0.0.1:9/corvane/corvane/releases/download/v2026.1.2/corvane-linux-x86_64.tar.gz");
  EXPECT_EQ(two.platform_download->size, 42u);
  EXPECT_EQ(records[1].day, "2026-11-22");
  EXPECT_EQ(records[1].time, "");
  EXPECT_FALSE(records[1].platform_download);
  EXPECT_TRUE(client_releases_from_json(Json::object(), std::nullopt).empty());
  EXPECT_FALSE(client_releases_from_json(list, std::nullopt)[2].platform_download);
}

TEST(ReleaseList, TheMovingNightlyTakesItsDatedNameAndDatedOnesHide) {
  auto record = [](std::string tag, std::string title) {
    PlatformRelease r;
    r.tag = std::move(tag);
    r.name = std::move(title);
    return r;
  };
  auto annotated = annotate_platform_releases(
      {record("v2026.1.2", "Stable"), record("nightly-2026-03-05-1a2b3c4", "Nightly"),
       record("nightly", "Nightly 2026-03-05 \xC2\xB7 1a2b3c4"), record("nightly-2026-03-01-0000000", "Older")});
  ASSERT_EQ(tags(annotated), (std::vector<std::string>{"nightly-2026-03-05-1a2b3c4", "nightly-2026-03-05-1a2b3c4",
                                                       "nightly-2026-03-01-0000000", "v2026.1.2"}));
  EXPECT_EQ(annotated[0].published_tag, "nightly");
  EXPECT_FALSE(annotated[0].prerelease);
  EXPECT_FALSE(annotated[1].published_tag);
  EXPECT_TRUE(annotated[1].prerelease);
  EXPECT_TRUE(annotated[2].prerelease);
  EXPECT_FALSE(annotated[3].prerelease);

  auto mirror = annotate_platform_releases({record("nightly-2026-03-05-1a2b3c4-mirror.2", "Mirror")});
  EXPECT_EQ(mirror[0].published_tag, "nightly-2026-03-05-1a2b3c4-mirror.2");
  EXPECT_FALSE(mirror[0].prerelease);
}

TEST(ReleaseList, LineEnds) {
  EXPECT_EQ(normalize_line_ends("a\r\n\r\nb\r"), "a\n\nb\r");
  EXPECT_EQ(normalize_line_ends("\r\r\n"), "\r\n");
}

}  // namespace
}  // namespace corvane::releases
