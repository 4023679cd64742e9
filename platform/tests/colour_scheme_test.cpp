#include "corvane/platform/colour_scheme.hpp"
#include "corvane/platform/reduced_motion.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "corvane/test/temp_home.hpp"

namespace corvane::platform {
namespace {

TEST(ColourScheme, ReadsThePortalsAnswer) {
  const std::pair<std::string_view, ColourScheme> cases[] = {
      {"(<<uint32 1>>,)\n", ColourScheme::dark},
      {"(<<uint32 2>>,)\n", ColourScheme::light},
      {"(<uint32 1>,)\n", ColourScheme::dark},  // the newer ReadOne form
      {"(<<uint32 0>>,)\n", ColourScheme::unknown},
      {"(<<uint32 12>>,)\n", ColourScheme::unknown},
      {"(<<uint32 >>,)", ColourScheme::unknown},
      {"", ColourScheme::unknown},
      {"Error: GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown", ColourScheme::unknown},
  };
  for (auto [text, want] : cases) EXPECT_EQ(parse_portal_answer(text), want) << text;
}

TEST(ColourScheme, ReadsGnomesAnswer) {
  const std::pair<std::string_view, ColourScheme> cases[] = {
      {"'prefer-dark'\n", ColourScheme::dark},
      {"'prefer-light'\n", ColourScheme::light},
      {"'default'\n", ColourScheme::unknown},
      {"prefer-dark", ColourScheme::unknown},
      {"", ColourScheme::unknown},
  };
  for (auto [text, want] : cases) EXPECT_EQ(parse_gnome_answer(text), want) << text;
}

// The helper programs are found on PATH; these stand in for them.
class ColourSchemeHelpers : public ::testing::Test {
 protected:
  void program(std::string_view name, std::string_view body) {
    auto file = dir.path() / name;
    test::write_file(file, "#!/bin/sh\n" + std::string(body) + "\n");
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  }

  test::TempDir dir;
  test::ScopedEnv path{"PATH", dir.path().string()};
};

TEST_F(ColourSchemeHelpers, AsksThePortalFirst) {
  program("gdbus",
          "case \"$*\" in *'org.freedesktop.portal.Settings.Read org.freedesktop.appearance color-scheme') "
          "echo '(<<uint32 2>>,)';; *) exit 1;; esac");
  program("gsettings", "echo \"'prefer-dark'\"");
  EXPECT_EQ(colour_scheme(), ColourScheme::light);
}

TEST_F(ColourSchemeHelpers, FallsBackToGnomeWhenThePortalHasNoAnswer) {
  program("gdbus", "echo 'Error: no session bus' >&2; exit 1");
  program("gsettings", "[ \"$*\" = 'get org.gnome.desktop.interface color-scheme' ] && echo \"'prefer-dark'\"");
  EXPECT_EQ(colour_scheme(), ColourScheme::dark);

  program("gdbus", "echo '(<<uint32 0>>,)'");
  EXPECT_EQ(colour_scheme(), ColourScheme::dark);
}

TEST_F(ColourSchemeHelpers, UnknownWithoutHelpersOrWhenTheyFail) {
  EXPECT_EQ(colour_scheme(), ColourScheme::unknown);
  program("gdbus", "exit 1");
  program("gsettings", "echo \"'prefer-dark'\"; exit 1");
  EXPECT_EQ(colour_scheme(), ColourScheme::unknown);
}

TEST(ReducedMotion, ReadsTheAnswers) {
  const std::pair<std::string_view, std::optional<bool>> portal[] = {
      {"(<<uint32 1>>,)\n", true},
      {"(<uint32 1>,)\n", true},
      {"(<<uint32 0>>,)\n", std::nullopt},  // no preference
      {"(<<uint32 7>>,)\n", std::nullopt},
      {"Error: GDBus.Error:org.freedesktop.portal.Error.NotFound", std::nullopt},
  };
  for (auto [text, want] : portal) EXPECT_EQ(parse_portal_motion(text), want) << text;
  const std::pair<std::string_view, std::optional<bool>> gnome[] = {
      {"false\n", true}, {"true\n", false}, {"'false'", std::nullopt}, {"", std::nullopt}};
  for (auto [text, want] : gnome) EXPECT_EQ(parse_gnome_animations(text), want) << text;
}

TEST_F(ColourSchemeHelpers, ReducedMotionAsksThePortalThenGnome) {
  EXPECT_EQ(reduced_motion(), std::nullopt);
  program("gsettings", "[ \"$*\" = 'get org.gnome.desktop.interface enable-animations' ] && echo false");
  program("gdbus", "echo '(<<uint32 0>>,)'");
  EXPECT_EQ(reduced_motion(), true);
  program("gsettings", "echo true");
  EXPECT_EQ(reduced_motion(), false);
  program("gdbus",
          "case \"$*\" in *'org.freedesktop.appearance reduced-motion') echo '(<<uint32 1>>,)';; *) exit 1;; esac");
  EXPECT_EQ(reduced_motion(), true);
}

}  // namespace
}  // namespace corvane::platform
