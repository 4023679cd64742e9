#include "themes/resolve.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <cmath>
#include <filesystem>
#include <limits>

#include "corvane/test/temp_home.hpp"
#include "themes/catalogue.hpp"

namespace corvane::themes {
namespace {

using platform::ColourScheme;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr Rgb white = rgb(0xFFFFFF);

// Every value of a palette that the window paints with, one per line.
std::string dump(const ThemePalette& p) {
  auto hex = [](Rgb c) { return fmt::format("#{:06X}", hex_of(c)); };
  std::string out;
  auto line = [&out](std::string_view key, const std::string& value) { out += fmt::format("{} {}\n", key, value); };
  line("dark", p.dark ? "true" : "false");
  line("glass", p.glass ? "true" : "false");
  line("tinted_glass", p.tinted_glass ? "true" : "false");
  line("override_colour", p.override_colour ? hex(*p.override_colour) : "none");
  line("landscape_kind", std::to_string(p.colors.landscape.kind));
  line("effect_kind", std::to_string(p.colors.effect.kind));
  line("accent.accent", hex(p.accent.accent));
  line("accent.accent_soft", hex(p.accent.accent_soft));
  line("accent.accent_deep", hex(p.accent.accent_deep));
  line("accent.on_accent", hex(p.accent.on_accent));
  line("accent.tint", hex(p.accent.tint));
  line("accent.tint_opacity", fmt::format("{:.4f}", p.accent.tint_opacity));
  line("accent.glass", fmt::format("{:.4f}", p.accent.glass));
  line("accent.blur", fmt::format("{:.1f}", p.accent.blur));
  line("accent.glass_surfaces", p.accent.glass_surfaces ? "true" : "false");
  for (std::size_t i = 0; i < swatch_count; ++i) {
    const Hsla& s = p.swatches[i];
    line(to_string(static_cast<Swatch>(i)), fmt::format("{:.5f} {:.5f} {:.5f} {:.5f}", s.h, s.s, s.l, s.a));
  }
  return out;
}

// The stored dump, or with CORVANE_WRITE_GOLDEN set, the dump written in its place.
void expect_golden(const ThemePalette& p, std::string_view name) {
  const auto file = std::filesystem::path(CORVANE_TEST_DATA_DIR) / name;
  const std::string got = dump(p);
  if (std::getenv("CORVANE_WRITE_GOLDEN")) test::write_file(file, got);
  ASSERT_TRUE(std::filesystem::exists(file)) << file;
  EXPECT_EQ(got, test::read_file(file)) << name;
}

// Runs with CORVANE_LAUNCHER_APPEARANCE unset unless a test sets it.
class Resolve : public ::testing::Test {
 protected:
  test::ScopedEnv appearance{"CORVANE_LAUNCHER_APPEARANCE", std::nullopt};
};

TEST_F(Resolve, EnvironmentOverride) {
  struct Case {
    std::optional<std::string> value;
    std::optional<bool> saved;
    bool dark;
  };
  const Case cases[] = {
      {"light", true, false},
      {"light", std::nullopt, false},
      {"dark", false, true},
      {"dark", std::nullopt, true},
      // Anything but the exact words counts as unset: the saved choice, else the system's (light here).
      {"Light", true, true},
      {" light", true, true},
      {"light ", true, true},
      {"Light", false, false},
      {"DARK", false, false},
      {"\xff\xfe", true, true},
      {"", std::nullopt, false},
      {std::nullopt, true, true},
      {std::nullopt, false, false},
      {std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    test::ScopedEnv env("CORVANE_LAUNCHER_APPEARANCE", c.value);
    SCOPED_TRACE(c.value.value_or("(unset)"));
    Look look;
    look.dark = c.saved;
    EXPECT_EQ(resolve_theme(look, ColourScheme::light).dark, c.dark);
  }
  test::ScopedEnv env("CORVANE_LAUNCHER_APPEARANCE",
                      "\xff"
                      "light");
  EXPECT_EQ(appearance_override(std::nullopt), std::nullopt);
}

TEST_F(Resolve, SavedAppearanceThenTheSystems) {
  struct Case {
    std::optional<bool> saved;
    ColourScheme system;
    bool dark;
  };
  const Case cases[] = {
      {true, ColourScheme::light, true},        {false, ColourScheme::dark, false},
      {false, ColourScheme::unknown, false},    {std::nullopt, ColourScheme::light, false},
      {std::nullopt, ColourScheme::dark, true}, {std::nullopt, ColourScheme::unknown, true},
  };
  for (const auto& c : cases) {
    Look look;
    look.dark = c.saved;
    const ThemePalette p = resolve_theme(look, c.system);
    EXPECT_EQ(p.dark, c.dark);
    EXPECT_EQ(p.colors, c.dark ? dark_colors() : light_colors());
  }
}

TEST_F(Resolve, FollowingTheSystemAsksThePlatform) {
  test::TempDir bin;
  test::write_file(bin.path() / "gdbus", "#!/bin/sh\necho '(<<uint32 2>>,)'\n");
  std::filesystem::permissions(bin.path() / "gdbus", std::filesystem::perms::owner_all);
  test::ScopedEnv path("PATH", bin.path().string());
  EXPECT_FALSE(resolve_theme(Look{}).dark);
  Look dark;
  dark.dark = true;
  EXPECT_TRUE(resolve_theme(dark).dark);
}

TEST_F(Resolve, GlassAndBlur) {
  struct Case {
    std::optional<double> value;
    float glass, blur;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {std::nullopt, 0.06f, 24}, {20, 0.16f, 20}, {-3, 0, 0},      {nan, 0.06f, 24}, {inf, 0.06f, 24},
      {100, 0.16f, 48},          {5, 0.05f, 5},   {16, 0.16f, 16}, {0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? *c.value : -999);
    EXPECT_FLOAT_EQ(glass_amount(c.value), c.glass);
    EXPECT_FLOAT_EQ(blur_radius(c.value), c.blur);
    Look look;
    look.glass = c.value;
    look.blur = c.value;
    const ThemePalette p = resolve_theme(look, ColourScheme::dark);
    EXPECT_FLOAT_EQ(p.accent.glass, c.glass);
    EXPECT_FLOAT_EQ(p.accent.blur, c.blur);
  }
}

TEST_F(Resolve, NamedThemes) {
  Look look;
  look.accent = {std::nullopt, rgb(0xE0782A)};

  // Kept solid: classic swatches, the saved accent in the block, no glass.
  look.theme = "nord";
  const ThemePalette nord = resolve_theme(look, ColourScheme::dark);
  const ThemeColors& nord_set = named_theme("nord")->colors;
  EXPECT_FALSE(nord.glass);
  EXPECT_EQ(nord.colors, nord_set);
  EXPECT_EQ(nord.swatches, palette_from_colors(derive_colors(nord_set), nord_set, look.accent).swatches);
  EXPECT_EQ(nord.accent.accent, rgb(0xE0782A));
  EXPECT_FALSE(nord.accent.glass_surfaces);
  EXPECT_TRUE(nord.tinted_glass);

  // Neon: glass surfaces tinted from its panel, and its own override colour.
  look.theme = "hypr_neon";
  const ThemePalette neon = resolve_theme(look, ColourScheme::dark);
  const ThemeColors& neon_set = named_theme("hypr_neon")->colors;
  EXPECT_TRUE(neon.glass);
  EXPECT_EQ(neon.override_colour, mix_rgb(neon_set.panel, neon_set.edge, 0.24f));
  EXPECT_TRUE(neon.accent.glass_surfaces);
  EXPECT_FALSE(neon.tinted_glass);
  EXPECT_EQ(neon.accent.tint, tint_over_white(neon_set.panel, 0.94 * 0.85, 0.06));

  // Sunrise: plain glass, tinted from the accent.
  look.theme = "sunrise";
  const ThemePalette sunrise = resolve_theme(look, ColourScheme::dark);
  EXPECT_TRUE(sunrise.glass);
  EXPECT_FALSE(sunrise.override_colour);
  EXPECT_FALSE(sunrise.accent.glass_surfaces);
  EXPECT_TRUE(sunrise.tinted_glass);

  // Every named set is dark, whatever the appearance.
  test::ScopedEnv env("CORVANE_LAUNCHER_APPEARANCE", "light");
  look.theme = "taiga";
  EXPECT_TRUE(resolve_theme(look, ColourScheme::light).dark);

  // A name that is not a theme's keeps the Corvane look.
  look.theme = "Nord";
  EXPECT_EQ(resolve_theme(look, ColourScheme::light),
            resolve_theme(Look{.dark = false, .accent = look.accent}, ColourScheme::light));
}

TEST_F(Resolve, PerformanceModeDropsTheEffectAndGlassSurfaces) {
  Look look;
  look.theme = "midnight_aurora";
  ASSERT_EQ(named_theme("midnight_aurora")->colors.effect.kind, 4u);
  EXPECT_TRUE(resolve_theme(look, ColourScheme::dark).accent.glass_surfaces);
  look.performance = true;
  const ThemePalette p = resolve_theme(look, ColourScheme::dark);
  EXPECT_EQ(p.colors.effect.kind, 0u);
  EXPECT_FALSE(p.accent.glass_surfaces);
  EXPECT_TRUE(p.glass);
  expect_golden(p, "performance.txt");
}

TEST_F(Resolve, GoldenPalettes) {
  expect_golden(resolve_theme(Look{}, ColourScheme::unknown), "dark-default.txt");

  {
    test::ScopedEnv env("CORVANE_LAUNCHER_APPEARANCE", "light");
    const ThemePalette light = resolve_theme(Look{.dark = true}, ColourScheme::dark);
    EXPECT_FALSE(light.dark);
    EXPECT_GE(contrast_ratio(light.accent.accent, white), 4.5);
    expect_golden(light, "light.txt");
  }

  Look blue;
  blue.accent = {212.0f, std::nullopt};
  const ThemePalette p = resolve_theme(blue, ColourScheme::dark);
  EXPECT_EQ(p.accent.accent, rgb(0x2563EB));
  EXPECT_GE(contrast_ratio(p.accent.accent, p.accent.on_accent), 4.5);
  expect_golden(p, "hue-212.txt");

  // Kept solid, the recoloured accent itself carries the readable text.
  blue.theme = "nord";
  const ThemePalette solid = resolve_theme(blue, ColourScheme::dark);
  const DerivedColors d = apply_accent_hue(blue.accent, derive_colors(named_theme("nord")->colors));
  EXPECT_EQ(solid[Swatch::accent], to_hsla(d.accent));
  EXPECT_GE(contrast_ratio(d.accent, d.on_accent), 4.5);
}

}  // namespace
}  // namespace corvane::themes
