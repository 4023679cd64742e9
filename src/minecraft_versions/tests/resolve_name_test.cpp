#include <gtest/gtest.h>

#include "minecraft_versions/minecraft_versions.hpp"

namespace corvane::minecraft_versions {
namespace {

TEST(ResolveName, WordsAndExactIds) {
  VersionList list;
  list.latest_release = "1.21.4";
  list.latest_snapshot = "24w46a";
  for (const char* id : {"24w46a", "1.21.4", "1.21", "1.21.1"}) list.versions.push_back({.id = id});
  struct Case {
    std::string name;
    std::string id;  // empty: no such version
  };
  for (const Case& c : std::vector<Case>{
           {"latest", "1.21.4"},
           {" release ", "1.21.4"},
           {"snapshot", "24w46a"},
           {"latest-snapshot", "24w46a"},
           {"1.21", "1.21"},
           {"1.2", ""},
           {"Latest", ""},
       }) {
    auto found = resolve_name(list, c.name);
    if (c.id.empty()) {
      ASSERT_FALSE(found) << c.name;
      EXPECT_EQ(found.error(),
                "Minecraft has no version " + c.name + ". `corvane-launcher instance versions` lists them.");
    } else {
      ASSERT_TRUE(found) << c.name << ": " << found.error();
      EXPECT_EQ(found->id, c.id) << c.name;
    }
  }
}

}  // namespace
}  // namespace corvane::minecraft_versions
