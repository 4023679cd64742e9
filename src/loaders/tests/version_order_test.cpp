#include "loaders/version_order.hpp"

#include <gtest/gtest.h>

#include "loaders/loaders.hpp"

namespace corvane::version_order {
namespace {

TEST(VersionOrder, CoreThenReleaseThenIdentifiers) {
  // Each pair: the first is smaller.
  struct Case {
    const char* smaller;
    const char* larger;
  };
  for (const Case& c : {Case{"1.2", "1.2.0"}, Case{"1.2.0-beta", "1.2.0"}, Case{"1.2.0-alpha", "1.2.0-beta"},
                        Case{"1.2.0-beta", "1.2.0-2"}, Case{"1.2.0-beta", "1.2.0-beta.1"}, Case{"1.9", "1.10"},
                        Case{"47.2.0", "47.2.1"}, Case{"1.2.0-0", "1.2.0-a"}, Case{"x.2", "1.0"}}) {
    EXPECT_LT(version_key(c.smaller), version_key(c.larger)) << c.smaller << " < " << c.larger;
  }
  EXPECT_EQ(version_key("1.2.0+build5"), version_key("1.2.0"));
  EXPECT_EQ(version_key("1.2-rc+x").identifiers.size(), 2u);
}

TEST(VersionOrder, PreReleasePieces) {
  EXPECT_EQ(pre_release_identifiers("1..2"), (std::vector<Identifier>{{1, "1"}, {0, ""}, {2, "2"}}));
  EXPECT_EQ(pre_release_identifiers("beta-"), (std::vector<Identifier>{{0, "beta"}, {0, ""}}));
  EXPECT_EQ(pre_release_identifiers("rc+7"), (std::vector<Identifier>{{0, "rc"}, {7, "7"}}));
  // Beyond 64 bits a piece counts as 0.
  EXPECT_EQ(pre_release_identifiers("18446744073709551616").front().value, 0u);
}

TEST(ForgeListedVersions, StableUpToTheRecommendedVersion) {
  const std::vector<std::string> names{"1.20.1-47.1.0", "1.20.2-48.0.0", "1.20.1-47.2.0", "1.20.1-47.2.1",
                                       "1.20.10-1.0.0"};
  using loaders::Listed;
  EXPECT_EQ(loaders::forge_listed_versions(names, "1.20.1", "47.2.0"),
            (std::vector<Listed>{{"47.1.0", true}, {"47.2.0", true}, {"47.2.1", false}}));
  EXPECT_EQ(loaders::forge_listed_versions(names, "1.20.1", std::nullopt),
            (std::vector<Listed>{{"47.1.0", true}, {"47.2.0", true}, {"47.2.1", true}}));
  EXPECT_TRUE(loaders::forge_listed_versions(names, "1.19", "1").empty());
}

}  // namespace
}  // namespace corvane::version_order
