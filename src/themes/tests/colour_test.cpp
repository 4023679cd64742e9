#include "themes/colour.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "themes/themes.hpp"

namespace corvane::themes {
namespace {

TEST(Colour, RgbToHslaMatchesTheTokenValues) {
  struct Case {
    std::uint32_t rgb;
    float hue_degrees, s, l;
  };
  const Case cases[] = {
      {0x100A1F, 257.1f, 0.512f, 0.080f},
      {0x15803D, 142.4f, 0.718f, 0.292f},
      {0x4ADE80, 141.9f, 0.692f, 0.580f},
      {0xB45309, 26.0f, 0.905f, 0.371f},
      {0xF2C46B, 39.6f, 0.839f, 0.684f},
      {0xDC2626, 0.0f, 0.722f, 0.506f},
      {0xFF8A8A, 0.0f, 1.0f, 0.771f},
      {0x07050F, 252.0f, 0.5f, 0.039f},
      // Greys, black and white have no hue and no saturation.
      {0x808080, 0.0f, 0.0f, 0.502f},
      {0x000000, 0.0f, 0.0f, 0.0f},
      {0xFFFFFF, 0.0f, 0.0f, 1.0f},
      // A hue just below a full turn stays below 1, never wraps negative.
      {0xFF0001, 359.8f, 1.0f, 0.5f},
  };
  for (const auto& c : cases) {
    Hsla h = to_hsla(rgb(c.rgb));
    SCOPED_TRACE(c.rgb);
    EXPECT_NEAR(h.h * 360.0f, c.hue_degrees, 0.1f);
    EXPECT_NEAR(h.s, c.s, 0.001f);
    EXPECT_NEAR(h.l, c.l, 0.001f);
    EXPECT_EQ(h.a, 1.0f);
  }
}

TEST(Colour, OpacityMultipliesTheOwnAlphaAfterClamping) {
  Hsla half{0.5f, 0.5f, 0.5f, 0.5f};
  EXPECT_FLOAT_EQ(with_opacity(half, 0.5f).a, 0.25f);
  EXPECT_FLOAT_EQ(with_opacity(half, 1.7f).a, 0.5f);
  EXPECT_FLOAT_EQ(with_opacity(half, -0.2f).a, 0.0f);
  EXPECT_FLOAT_EQ(with_opacity(half, std::numeric_limits<float>::quiet_NaN()).a, 0.0f);
}

TEST(Colour, HslRoundTripsThroughBytes) {
  for (std::uint32_t c : {0x7656FAu, 0x2563EBu, 0x100A1Fu, 0xF2C46Bu, 0x0F766Eu}) {
    Hsla h = to_hsla(rgb(c));
    EXPECT_EQ(hex_of(from_hsl(h.h * 360.0, h.s, h.l)), c) << std::hex << c;
  }
  EXPECT_EQ(from_hsl(-360.0 + 120.0, 1.0, 0.5), rgb(0x00FF00));
  EXPECT_EQ(from_hsl(480.0, 1.0, 0.5), rgb(0x00FF00));
}

TEST(Colour, ContrastRatio) {
  EXPECT_DOUBLE_EQ(contrast_ratio(rgb(0xFFFFFF), rgb(0x000000)), 21.0);
  EXPECT_DOUBLE_EQ(contrast_ratio(rgb(0x000000), rgb(0xFFFFFF)), 21.0);
  EXPECT_DOUBLE_EQ(contrast_ratio(rgb(0x6B4BFF), rgb(0x6B4BFF)), 1.0);
  // #767676 is the well-known lightest grey that reaches 4.5:1 on white.
  EXPECT_GE(contrast_ratio(rgb(0x767676), rgb(0xFFFFFF)), 4.5);
  EXPECT_LT(contrast_ratio(rgb(0x777777), rgb(0xFFFFFF)), 4.5);
}

TEST(Colour, Mixes) {
  const Rgb a = rgb(0x6B4BFF), b = rgb(0x14111D);
  EXPECT_EQ(mix_oklab(a, b, 1.0), a);
  EXPECT_EQ(mix_oklab(a, b, 0.0), b);
  EXPECT_EQ(mix_oklab(rgb(0xFFFFFF), rgb(0x000000), 1.0), rgb(0xFFFFFF));
  // Oklab lightness 0.5 is #636363, not the sRGB average.
  EXPECT_EQ(mix_oklab(rgb(0xFFFFFF), rgb(0x000000), 0.5), rgb(0x636363));

  EXPECT_EQ(mix_rgb(rgb(0x000000), rgb(0xFFFFFF), 0.5), rgb(0x808080));  // 127.5 rounds up
  EXPECT_EQ(mix_rgb(rgb(0x0E0B26), rgb(0x15112E), 0.84f), rgb(0x14102D));
  EXPECT_EQ(scale(rgb(0x0A0820), 0.7), rgb(0x070616));
  EXPECT_EQ(tint_over_white(rgb(0x000000), 1.0, 0.0), rgb(0x000000));
  EXPECT_EQ(tint_over_white(rgb(0x000000), 0.0, 1.0), rgb(0xFFFFFF));
}

TEST(Colour, AccentColours) {
  struct Case {
    Accent accent;
    std::uint32_t rgb;
  };
  const Case cases[] = {
      {{}, 0x6B4BFF},
      {{212.0f, std::nullopt}, 0x2563EB},
      {{176.0f, std::nullopt}, 0x0F766E},
      {{140.0f, std::nullopt}, 0x15803D},
      {{36.0f, std::nullopt}, 0xC2410C},
      {{356.0f, std::nullopt}, 0xDC2626},
      {{322.0f, std::nullopt}, 0xBE185D},
      {{0.0f, std::nullopt}, 0xFF4B4B},
      {{200.0f, std::nullopt}, 0x4BC3FF},
      {{246.0f, std::nullopt}, 0x5D4BFF},
      // Only an exact preset hue draws the preset's colour.
      {{212.0001f, std::nullopt}, hex_of(accent_colour({211.9999f, std::nullopt}))},
      {{10.0f, Rgb{1, 2, 3}}, 0x010203},
  };
  for (const auto& c : cases) EXPECT_EQ(hex_of(accent_colour(c.accent)), c.rgb) << std::hex << c.rgb;
  EXPECT_NE(hex_of(accent_colour({212.0001f, std::nullopt})), 0x2563EBu);
}

TEST(Colour, HueStripColours) {
  EXPECT_EQ(hue_to_rgb(0), rgb(0xD34545));  // 211 and 69: the strip's brightest and dimmest channels
  EXPECT_EQ(hue_to_rgb(120), rgb(0x45D345));
  EXPECT_EQ(hue_to_rgb(240), rgb(0x4545D3));
  EXPECT_EQ(hue_to_rgb(-120), hue_to_rgb(240));
  EXPECT_EQ(hue_to_rgb(720), hue_to_rgb(0));
  EXPECT_EQ(hue_to_rgb(360), hue_to_rgb(0));
  EXPECT_EQ(hue_to_rgb(std::numeric_limits<float>::quiet_NaN()), hue_to_rgb(0));
  EXPECT_EQ(hue_to_rgb(std::numeric_limits<float>::infinity()), hue_to_rgb(0));
  // Saturation 0.62 and lightness 0.55 in HSL terms.
  Hsla h = to_hsla(hue_to_rgb(200));
  EXPECT_NEAR(h.s, 0.62f, 0.01f);
  EXPECT_NEAR(h.l, 0.55f, 0.01f);
}

}  // namespace
}  // namespace corvane::themes
