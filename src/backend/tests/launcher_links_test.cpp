#include "backend/launcher_links.hpp"

#include <gtest/gtest.h>

namespace corvane::launcher_links {
namespace {

TEST(LauncherLinks, EmbeddedRecordDecodes) {
  Links links = embedded_links();
  EXPECT_TRUE(links.website.starts_with("https://"));
  EXPECT_EQ(links.roadmap, "");
  EXPECT_EQ(links.official_server_previous.size(), 1u);
  EXPECT_FALSE(links.min_launcher);
}

TEST(LauncherLinks, MergeTakesOnlySafeValues) {
  const Links stored = embedded_links();
  Links merged = merge_links(R"({
    "website": "http://plain.example",
    "docs": "  https://docs.example/new  ",
    "roadmap": "   ",
    "discord": 5,
    "official_server": "",
    "official_server_previous": ["a.example", 3],
    "min_launcher": "launcher@1.2.3"
  })");
  EXPECT_EQ(merged.website, stored.website);
  EXPECT_EQ(merged.docs, "https://docs.example/new");
  EXPECT_EQ(merged.roadmap, "");
  EXPECT_EQ(merged.discord, stored.discord);
  EXPECT_EQ(merged.official_server, "");
  EXPECT_EQ(merged.official_server_previous, stored.official_server_previous);
  EXPECT_EQ(merged.min_launcher, "1.2.3");

  Links list = merge_links(R"({"official_server_previous": ["a", "b"], "official_server": " new.example "})");
  EXPECT_EQ(list.official_server_previous, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(list.official_server, "new.example");

  for (const char* text : {"[1, 2]", "not json", "", "\"text\""}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(merge_links(text), stored);
  }
}

TEST(LauncherLinks, MinLauncherVersionRule) {
  struct Case {
    const char* given;
    std::optional<std::string> expected;
  };
  for (const auto& c : std::vector<Case>{{"launcher@1.2.3", "1.2.3"},
                                         {" 0.3.0 ", "0.3.0"},
                                         {"1.2", std::nullopt},
                                         {"1.2.3.4", std::nullopt},
                                         {"1.x.3", std::nullopt},
                                         {"1..3", std::nullopt},
                                         {"launcher@", std::nullopt},
                                         {"", std::nullopt}}) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(parse_min_launcher(c.given), c.expected);
  }
}

}  // namespace
}  // namespace corvane::launcher_links
