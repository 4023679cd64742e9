#include "backend/release_selection.hpp"

#include <gtest/gtest.h>

namespace corvane::release_selection {
namespace {

using Tags = std::vector<std::string>;
using Tag = std::optional<std::string>;

constexpr const char* n20 = "nightly-2026-11-20-aaaaaaa";
constexpr const char* n21 = "nightly-2026-11-21-bbbbbbb";
constexpr const char* n22 = "nightly-2026-11-22-ccccccc";

TEST(ReleaseSelection, PickInstalledBuild) {
  struct Case {
    bool prefer_nightly;
    Tags installed;
    Tag selected;
    Tag expected;
  };
  const Case cases[] = {
      {true, {}, "v0.3.0", std::nullopt},
      {false, {}, std::nullopt, std::nullopt},
      // The newest nightly wins, wherever it stands in the list.
      {true, {"v0.3.0", n20, n22, n21}, "v0.3.0", n22},
      // No nightly: the selection when installed, else the first tag.
      {true, {"v0.3.0", "v0.4.0"}, "v0.4.0", "v0.4.0"},
      {true, {"v0.3.0", "v0.4.0"}, "v9.0.0", "v0.3.0"},
      // A malformed date is no nightly.
      {true, {"nightly-2025-1-15", "v0.3.0"}, std::nullopt, "nightly-2025-1-15"},
      // Stable preferred: the newest plain release after v0.2.97, ignoring the selection.
      {false, {n22, "v0.2.98", "v0.3.0", "v0.2.97"}, n22, "v0.3.0"},
      {false, {"v0.3.0-rc.1", "v0.2.99"}, std::nullopt, "v0.2.99"},
      {false, {"v0.2.97", n20, n21}, "v0.2.97", n21},
      {false, {"v0.2.90", "v0.1.0"}, "v0.1.0", "v0.2.90"},
      {false, {"v2025.01.15"}, std::nullopt, "v2025.01.15"},
      // A date tag orders below every version, so it is no newer stable release.
      {false, {"v2025.01.15", "v0.2.99"}, std::nullopt, "v0.2.99"},
      {false, {"v2025.01.15", n20}, std::nullopt, n20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.prefer_nightly << " " << testing::PrintToString(c.installed));
    EXPECT_EQ(pick_installed_build(c.prefer_nightly, c.installed, c.selected), c.expected);
  }
}

TEST(ReleaseSelection, SelectionAfterInstall) {
  struct Case {
    Tag selected;
    Tag following;
    std::string installed;
    bool select;
    AfterInstall expected;
  };
  const Case cases[] = {
      // Following the newest: a newer nightly takes over and is followed, asked or not.
      {n21, n21, n22, false, AfterInstall::select_and_follow},
      {n21, n21, n22, true, AfterInstall::select_and_follow},
      // An older nightly or a plain release does not move a followed selection unless asked.
      {n21, n21, n20, false, AfterInstall::keep},
      {n21, n21, n20, true, AfterInstall::select},
      {n21, n21, "v0.3.0", false, AfterInstall::keep},
      // Not following: only an install the player asked to select switches.
      {n21, std::nullopt, n22, false, AfterInstall::keep},
      {n21, std::nullopt, n22, true, AfterInstall::select},
      {std::nullopt, std::nullopt, n22, false, AfterInstall::keep},
      {std::nullopt, std::nullopt, "v0.3.0", true, AfterInstall::select},
      // A selection picked by hand since the followed build no longer follows.
      {"v0.3.0", n21, n22, false, AfterInstall::keep},
      // Installing the selected build again keeps it as it is.
      {n21, n21, n21, true, AfterInstall::keep},
      {n21, std::nullopt, n21, true, AfterInstall::keep},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.selected.value_or("-") << " " << c.following.value_or("-") << " "
                                    << c.installed << " " << c.select);
    EXPECT_EQ(selection_after_install(c.selected, c.following, c.installed, InstallOptions{c.select}), c.expected);
  }
}

}  // namespace
}  // namespace corvane::release_selection
