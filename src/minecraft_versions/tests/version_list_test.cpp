#include <gtest/gtest.h>

#include "corvane/base/clock.hpp"
#include "corvane/test/fake_mojang.hpp"
#include "corvane/test/temp_home.hpp"
#include "minecraft_versions/minecraft_versions.hpp"

namespace corvane::minecraft_versions {
namespace {

TEST(ParseVersionList, KeepsGoodEntriesAndSkipsTheRest) {
  auto list = parse_version_list(R"({
    "latest": {"release": "1.21.4", "snapshot": 7},
    "versions": [
      {"id": "1.21.4", "type": "release", "url": "u1", "sha1": "s1", "releaseTime": "2024-12-03T10:12:57+00:00"},
      {"id": "x", "type": "pending", "url": "u", "sha1": "s"},
      {"id": "y", "type": "release", "url": "u"},
      {"id": "Release", "type": "Release", "url": "u", "sha1": "s"},
      {"id": "b1.7.3", "type": "old_beta", "url": "u2", "sha1": "s2", "releaseTime": 12},
      {"id": "a1.0", "type": "old_alpha", "url": "u3", "sha1": "s3", "extra": true}
    ]})");
  ASSERT_TRUE(list) << list.error();
  EXPECT_EQ(list->latest_release, "1.21.4");
  EXPECT_EQ(list->latest_snapshot, "");
  ASSERT_EQ(list->versions.size(), 3u);
  EXPECT_EQ(list->versions[0].release_time, "2024-12-03T10:12:57+00:00");
  EXPECT_EQ(list->versions[1].kind, VersionKind::old_beta);
  EXPECT_EQ(list->versions[1].release_time, "");
  EXPECT_EQ(list->versions[2].id, "a1.0");
}

TEST(ParseVersionList, Errors) {
  struct Case {
    const char* text;
    const char* starts;
  };
  for (const auto& c : {Case{R"({"versions": {}})", "Mojang's version list has no versions"},
                        Case{R"({"latest": {}})", "Mojang's version list has no versions"},
                        Case{"<html>busy</html>", "Mojang's version list: "},
                        Case{R"({"versions": []} trailing)", "Mojang's version list: "},
                        Case{"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
                             "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[",
                             "Mojang's version list: nesting"}}) {
    auto list = parse_version_list(c.text);
    ASSERT_FALSE(list) << c.text;
    EXPECT_TRUE(list.error().starts_with(c.starts)) << list.error();
  }
  auto empty = parse_version_list(R"({"versions": []})");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->versions.empty());
  EXPECT_EQ(empty->latest_release, "");
}

class VersionManifest : public test::HomeTest {};

TEST_F(VersionManifest, KeepsTheLastGoodAnswerAndFallsBackToIt) {
  std::string kept;
  {
    test::FakeMojang mojang;
    mojang.use();
    auto list = version_manifest();
    ASSERT_TRUE(list) << list.error();
    EXPECT_EQ(list->latest_release, "1.21.4");
    ASSERT_EQ(list->versions.size(), 2u);
    kept = test::read_file(kept_copy_path());
    EXPECT_NE(kept.find("1.21.4"), std::string::npos);

    // An HTML page with status 200 is no answer: the copy stays byte for byte.
    mojang.server().add_file("/mc/game/version_manifest_v2.json", "<html>maintenance</html>", test::ETag::none,
                             "text/html");
    auto fallback = version_manifest();
    ASSERT_TRUE(fallback) << fallback.error();
    EXPECT_EQ(fallback->versions.size(), 2u);
    EXPECT_EQ(test::read_file(kept_copy_path()), kept);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(kept_copy_path().parent_path()), {}), 1);
  }
  // The service is gone (its address refuses connections): the copy answers.
  std::string gone;
  {
    test::TestServer stopped;
    gone = stopped.base_url();
  }
  test::ScopedEnv meta("CORVANE_MOJANG_META_URL", gone);
  // The engine's retry waits pass at once.
  ManualClock manual;
  ScopedClock scoped(manual);
  auto offline = version_manifest();
  ASSERT_TRUE(offline) << offline.error();
  EXPECT_EQ(offline->latest_snapshot, "25w01a");
  EXPECT_EQ(test::read_file(kept_copy_path()), kept);
}

TEST_F(VersionManifest, WithoutACopyTheFetchErrorIsNamed) {
  test::TestServer server;
  server.set_standing_fault("/mc/game/version_manifest_v2.json", test::Fault{.status = 404});
  test::ScopedEnv meta("CORVANE_MOJANG_META_URL", server.base_url());
  auto list = version_manifest();
  ASSERT_FALSE(list);
  EXPECT_TRUE(list.error().starts_with("Mojang's version list could not be fetched: ")) << list.error();
  EXPECT_NE(list.error().find("404"), std::string::npos) << list.error();
  EXPECT_FALSE(std::filesystem::exists(kept_copy_path()));
}

TEST_F(VersionManifest, AKeptCopyThatDoesNotParseIsReported) {
  test::write_file(kept_copy_path(), R"({"versions": 3})");
  test::TestServer server;
  server.set_standing_fault("/mc/game/version_manifest_v2.json", test::Fault{.status = 404});
  test::ScopedEnv meta("CORVANE_MOJANG_META_URL", server.base_url());
  auto list = version_manifest();
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error(), "Mojang's version list has no versions");
}

}  // namespace
}  // namespace corvane::minecraft_versions
