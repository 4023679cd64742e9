#include "themes/palette.hpp"

#include <gtest/gtest.h>

#include "themes/catalogue.hpp"
#include "themes/tokens.hpp"

namespace corvane::themes {
namespace {

constexpr Rgb white = rgb(0xFFFFFF);

ThemePalette solid_of(const ThemeColors& set, const Accent& accent = {}) {
  return palette_from_colors(apply_accent_hue(accent, derive_colors(set)), set, accent);
}

TEST(Palette, DerivedColoursOfTheBuiltInSets) {
  const DerivedColors dark = derive_colors(dark_colors());
  EXPECT_EQ(dark.panel_flat, mix_rgb(rgb(0x0E0B26), rgb(0x15112E), 0.84f));
  EXPECT_EQ(dark.raised_flat, mix_rgb(rgb(0x0E0B26), rgb(0x231C4A), 0.9f));
  EXPECT_EQ(dark.raised_edge, mix_rgb(dark.raised_flat, rgb(0xB9ACFF), 0.1));
  EXPECT_EQ(dark.raised_strong, mix_rgb(dark.raised_flat, rgb(0xB9ACFF), 0.24));
  EXPECT_EQ(dark.border, mix_rgb(dark.panel_flat, rgb(0xB9ACFF), 0.18f));
  EXPECT_EQ(dark.panel_edge, mix_rgb(dark.panel_flat, rgb(0xB9ACFF), 0.1f));
  EXPECT_EQ(dark.sunken, scale(rgb(0x0A0820), 0.7));
  EXPECT_EQ(dark.shade, scale(rgb(0x0E0B26), 0.55));
  EXPECT_EQ(dark.separator, scale(rgb(0x0E0B26), 0.4));
  // Each channel x 0.78 + 56.1: 148.14, 123.18, 251.1.
  EXPECT_EQ(dark.accent_light, rgb(0x947BFB));
  EXPECT_EQ(dark.accent_dark, scale(rgb(0x7656FA), 0.65));

  const DerivedColors light = derive_colors(light_colors());
  EXPECT_EQ(light.sunken, mix_rgb(rgb(0xFDFCFF), rgb(0xE1DDF1), 0.3));
  EXPECT_EQ(light.shade, mix_rgb(rgb(0xE9E6F6), rgb(0x3B2F78), 0.18));
  EXPECT_EQ(light.separator, mix_rgb(rgb(0xE9E6F6), rgb(0x3B2F78), 0.28));
  EXPECT_FALSE(light.dark);
}

TEST(Palette, SolidPaletteKeepsClassicValuesAndTheDefaultBlock) {
  const Accent blue{212.0f, std::nullopt};
  const ThemePalette p = solid_of(dark_colors(), blue);
  EXPECT_EQ(p.accent_setting, blue);
  EXPECT_FALSE(p.override_colour);
  EXPECT_EQ(p.colors, dark_colors());
  EXPECT_EQ(p.accent, default_accent_block());
  EXPECT_TRUE(p.dark);
  EXPECT_FALSE(p.glass);
  EXPECT_TRUE(p.tinted_glass);
  const DerivedColors d = apply_accent_hue(blue, derive_colors(dark_colors()));
  EXPECT_EQ(p[Swatch::panel_fill], to_hsla(d.panel_flat));
  EXPECT_EQ(p[Swatch::on_accent_fill], to_hsla(d.on_accent));
  EXPECT_EQ(p[Swatch::accent], to_hsla(d.accent));
  for (const Hsla& s : p.swatches) EXPECT_EQ(s.a, 1.0f);
}

TEST(Palette, AccentHueKeepsTextReadable) {
  // Dark set, blue: the accent gets darker until white on it reaches 4.5:1, and no further.
  const DerivedColors before = derive_colors(dark_colors());
  const DerivedColors d = apply_accent_hue({212.0f, std::nullopt}, before);
  const Hsla accent = to_hsla(d.accent);
  EXPECT_NEAR(accent.h * 360.0f, 212.0f, 1.0f);
  EXPECT_LT(accent.l, to_hsla(before.accent).l);
  EXPECT_GE(contrast_ratio(d.accent, white), 4.5);
  EXPECT_LT(contrast_ratio(from_hsl(212.0, accent.s, accent.l + 0.01), white), 4.5);
  for (Rgb under : {d.background, d.panel_flat, d.raised_flat, d.raised_edge, d.sunken})
    EXPECT_GE(contrast_ratio(d.link, under), 3.2);
  EXPECT_GT(to_hsla(d.accent_light).l, accent.l);
  EXPECT_LT(to_hsla(d.accent_dark).l, accent.l);
  EXPECT_LE(to_hsla(d.accent_light).l, 0.921f);

  // The light set's link walks darker instead.
  const DerivedColors l = apply_accent_hue({140.0f, std::nullopt}, derive_colors(light_colors()));
  for (Rgb under : {l.background, l.panel_flat, l.raised_flat, l.raised_edge, l.sunken})
    EXPECT_GE(contrast_ratio(l.link, under), 3.2);

  // No hue, no change, even with an explicit colour.
  EXPECT_EQ(apply_accent_hue({std::nullopt, rgb(0x00FF00)}, before), before);
}

TEST(Palette, AccentBlock) {
  const AccentBlock& b = default_accent_block();
  EXPECT_EQ(b.accent, rgb(0x6B4BFF));
  EXPECT_EQ(b.accent_soft, mix_oklab(rgb(0x6B4BFF), white, 0.52));
  EXPECT_EQ(b.accent_deep, mix_oklab(rgb(0x6B4BFF), rgb(0x14111D), 0.1));
  EXPECT_EQ(b.on_accent, white);
  EXPECT_EQ(b.tint, tint_over_white(b.accent_deep, 0.94 * 0.22, 0.06));
  EXPECT_FLOAT_EQ(b.tint_opacity, 0.06f + 0.94f * 0.22f);
  EXPECT_FLOAT_EQ(b.glass, 0.06f);
  EXPECT_FLOAT_EQ(b.blur, 24.0f);
  EXPECT_FALSE(b.glass_surfaces);
  // A light accent carries dark text.
  EXPECT_EQ(accent_block(rgb(0xF2C46B), 0.06f, 24).on_accent, rgb(0x100A1F));
}

TEST(Palette, GlassSwatches) {
  const ThemePalette dark = accent_shades(solid_of(dark_colors()), {});
  EXPECT_TRUE(dark.glass);
  EXPECT_EQ(dark.accent, accent_block(rgb(0x6B4BFF), 0.06f, 24));
  EXPECT_EQ(dark[Swatch::text], ink_color_for(true, 1.0f));
  EXPECT_EQ(dark[Swatch::text_muted], ink_color_for(true, 0.55f));
  EXPECT_EQ(dark[Swatch::sunken], ink_color_for(true, 0.07f));
  // The dark set's accent text is the soft shade; the fill is the accent itself.
  EXPECT_EQ(dark[Swatch::link], to_hsla(dark.accent.accent_soft));
  EXPECT_EQ(dark[Swatch::accent], to_hsla(rgb(0x6B4BFF)));
  for (Swatch s : {Swatch::raised_strong, Swatch::border, Swatch::shade, Swatch::separator, Swatch::accent_light,
                   Swatch::accent_dark})
    EXPECT_EQ(dark[s], Hsla{}) << to_string(s);
  // Surfaces the glass look does not tint stay as they were.
  const ThemePalette solid = solid_of(dark_colors());
  for (Swatch s : {Swatch::background, Swatch::panel_flat, Swatch::background_deep}) EXPECT_EQ(dark[s], solid[s]);

  // Status colours are fixed per appearance, whatever the set's own.
  ThemeColors orange = dark_colors();
  orange.danger = rgb(0xFF8800);
  EXPECT_EQ(accent_shades(solid_of(orange), {})[Swatch::danger], to_hsla(rgb(0xFF8A8A)));
  const ThemePalette light = accent_shades(solid_of(light_colors()), {});
  EXPECT_EQ(light[Swatch::danger], to_hsla(rgb(0xDC2626)));
  EXPECT_EQ(light[Swatch::success], to_hsla(rgb(0x15803D)));
  EXPECT_EQ(light[Swatch::warning], to_hsla(rgb(0xB45309)));
  EXPECT_EQ(light[Swatch::text], ink_color_for(false, 1.0f));
}

TEST(Palette, LightGlassDarkensAPaleAccentUntilWhiteTextReads) {
  const ThemePalette solid = solid_of(light_colors());
  // Already readable: kept, and used for the soft shade and the accent text alike.
  const Accent readable{std::nullopt, rgb(0x2563EB)};
  const ThemePalette kept = accent_shades(solid, readable);
  EXPECT_EQ(kept.accent.accent, rgb(0x2563EB));
  EXPECT_EQ(kept.accent.accent_soft, rgb(0x2563EB));
  EXPECT_EQ(kept[Swatch::link], to_hsla(rgb(0x2563EB)));
  EXPECT_EQ(kept[Swatch::accent], to_hsla(rgb(0x2563EB)));

  // Pale: the first colour of the 95 % Oklab steps toward black that reaches 4.5:1.
  const ThemePalette pale = accent_shades(solid, {std::nullopt, rgb(0xFFFF00)});
  Rgb expected = rgb(0xFFFF00);
  while (contrast_ratio(expected, white) < 4.5) expected = mix_oklab(expected, rgb(0x000000), 0.95);
  EXPECT_EQ(pale.accent.accent, expected);
  EXPECT_EQ(pale.accent.accent_soft, expected);
  EXPECT_EQ(pale[Swatch::on_accent], to_hsla(pale.accent.on_accent));
}

TEST(Palette, FinishPicksTheGlassTint) {
  const ThemePalette dark = accent_shades(solid_of(dark_colors()), {});
  const double g = 0.1, f = (1 - g) * 0.85;

  // Tinted dark glass: the accent's deep colour over white.
  ThemePalette tinted = finish_palette(dark, 0.1f, 30);
  EXPECT_FLOAT_EQ(tinted.accent.glass, 0.1f);
  EXPECT_FLOAT_EQ(tinted.accent.blur, 30.0f);
  EXPECT_EQ(tinted.accent.tint, tint_over_white(tinted.accent.accent_deep, f, g));
  EXPECT_FLOAT_EQ(tinted.accent.tint_opacity, static_cast<float>(g + f));
  EXPECT_FALSE(tinted.accent.glass_surfaces);

  // Untinted dark glass: the set's panel, opaque.
  ThemePalette plain = dark;
  plain.tinted_glass = false;
  plain = finish_palette(plain, 0.1f, 30);
  EXPECT_EQ(plain.accent.tint, dark_colors().panel);
  EXPECT_FLOAT_EQ(plain.accent.tint_opacity, 1.0f);

  // Glass surfaces: the panel over white, and the flag survives the rebuild.
  ThemePalette surfaces = dark;
  surfaces.accent.glass_surfaces = true;
  surfaces = finish_palette(surfaces, 0.1f, 30);
  EXPECT_TRUE(surfaces.accent.glass_surfaces);
  EXPECT_EQ(surfaces.accent.tint, tint_over_white(dark_colors().panel, f, g));

  // Light: the builder's own tint, on a readable accent.
  const ThemePalette light =
      finish_palette(accent_shades(solid_of(light_colors()), {std::nullopt, rgb(0xFFFF00)}), 0.1f, 30);
  EXPECT_GE(contrast_ratio(light.accent.accent, white), 4.5);
  EXPECT_EQ(light.accent.tint, tint_over_white(light.accent.accent_deep, (1 - g) * 0.22, g));
  // Swatches are not touched by the finish.
  EXPECT_EQ(tinted.swatches, dark.swatches);
}

TEST(Palette, NamedThemes) {
  ASSERT_EQ(named_themes().size(), 10u);
  for (const auto& t : named_themes()) {
    EXPECT_TRUE(t.colors.dark) << t.name;
    EXPECT_EQ(named_theme(t.name), &t);
  }
  const NamedTheme* taiga = named_theme("taiga");
  ASSERT_TRUE(taiga);
  EXPECT_EQ(taiga->display_name, "Taiga");
  EXPECT_EQ(taiga->description, "Snow on the spruce woods");
  EXPECT_EQ(taiga->kind, 2);
  EXPECT_EQ(taiga->accent_colour, rgb(0x2B7690));
  EXPECT_EQ(taiga->colors.landscape.kind, 3u);
  EXPECT_EQ(taiga->colors.effect.kind, 6u);
  EXPECT_EQ(taiga->colors.effect.colours[1], rgb(0x0C1218));
  EXPECT_EQ(taiga->sky_preview()[0], rgb(0x111923));
  EXPECT_EQ(taiga->sky_preview()[5], rgb(0x46596E));
  EXPECT_EQ(taiga->colors.glow[0], rgb(0xE6EDF3));
  EXPECT_EQ(taiga->colors.scene[9], rgb(0xEEF4FF));
  EXPECT_EQ(taiga->colors.danger, rgb(0xFF8F86));

  const NamedTheme* old = named_theme("first_light");
  ASSERT_TRUE(old);
  EXPECT_EQ(old->display_name, "Old School");
  EXPECT_FALSE(old->accent_colour);
  EXPECT_EQ(old->accent_hue, 246.0f);
  EXPECT_EQ(old->colors.panel, dark_colors().panel);

  EXPECT_EQ(named_theme("nord")->kind, 3);
  EXPECT_EQ(named_theme("hypr_neon")->kind, 1);
  EXPECT_EQ(named_theme("sunrise")->kind, 0);
  EXPECT_FALSE(named_theme("Nord"));
  EXPECT_FALSE(named_theme(""));
  EXPECT_FALSE(named_theme("corvane"));
}

}  // namespace
}  // namespace corvane::themes
