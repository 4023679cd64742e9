#include "themes/tokens.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "themes/render_state.hpp"

namespace corvane::themes {
namespace {

// Sets the calling thread's appearance for one test and puts the old one back.
class Appearance {
 public:
  explicit Appearance(bool light) : saved_(light_appearance_flag()) { light_appearance_flag() = light; }
  ~Appearance() { light_appearance_flag() = saved_; }

 private:
  bool saved_;
};

TEST(Tokens, ANewThreadDrawsDarkWithTheDefaults) {
  std::thread([] {
    EXPECT_EQ(ink_color(1.0f), (Hsla{0, 0, 1, 1}));
    EXPECT_FLOAT_EQ(shadow_color().a, 0.5f);
    EXPECT_EQ(danger_color(), to_hsla(rgb(0xFF8A8A)));
    EXPECT_FALSE(glass_enabled_flag());
    EXPECT_FALSE(embedded_render_flag());
    EXPECT_EQ(accent_state(), default_accent_block());
  }).join();
}

TEST(Tokens, FollowTheThreadsAppearance) {
  struct Case {
    Hsla (*token)();
    std::uint32_t light, dark;
  };
  const Case cases[] = {
      {success_color, 0x15803D, 0x4ADE80},
      {warning_color, 0xB45309, 0xF2C46B},
      {danger_color, 0xDC2626, 0xFF8A8A},
      {contrast_ink_color, 0x100A1F, 0xFFFFFF},
  };
  for (const auto& c : cases) {
    {
      Appearance light(true);
      EXPECT_EQ(c.token(), to_hsla(rgb(c.light)));
    }
    Appearance dark(false);
    EXPECT_EQ(c.token(), to_hsla(rgb(c.dark)));
  }
  Appearance light(true);
  EXPECT_EQ(ink_color(0.5f), with_opacity(to_hsla(rgb(0x100A1F)), 0.5f));
  EXPECT_FLOAT_EQ(shadow_color().a, 0.2f);
  EXPECT_EQ(shadow_color().l, to_hsla(rgb(0x07050F)).l);
}

TEST(Tokens, OpacityIsClamped) {
  Appearance dark(false);
  EXPECT_FLOAT_EQ(ink_color(1.7f).a, 1.0f);
  EXPECT_FLOAT_EQ(ink_color(-0.2f).a, 0.0f);
  EXPECT_FLOAT_EQ(ink_color_for(true, 1.5f).a, 1.0f);
  EXPECT_FLOAT_EQ(ink_color_for(false, 0.06f).a, 0.06f);
  // The dark ink is exactly white, hue and saturation 0.
  EXPECT_EQ(ink_color_for(true, 1.0f), (Hsla{0, 0, 1, 1}));
}

TEST(Tokens, HexColourIgnoresTheTopByte) {
  EXPECT_EQ(hex_color(0xFF6B6B), to_hsla(rgb(0xFF6B6B)));
  EXPECT_EQ(hex_color(0x12FF6B6B), hex_color(0xFF6B6B));
  EXPECT_EQ(hex_color(0xFFFF6B6B), hex_color(0xFF6B6B));
}

TEST(Tokens, BodyTextLineHeights) {
  const std::pair<float, float> cases[] = {{11, 15}, {12, 17},    {12.5f, 18}, {13, 18}, {13.5f, 19},
                                           {14, 20}, {14.5f, 20}, {15, 21},    {16, 22}, {17, 24},
                                           {18, 25}, {20, 28},    {24, 34}};
  for (auto [size, line] : cases) EXPECT_EQ(body_text(size, 400, 1).line_height, line) << size;

  Appearance dark(false);
  const TextStyle s = body_text(14, 600, 0.7f);
  EXPECT_EQ(s.family, "Geist");
  EXPECT_EQ(s.weight, 600);
  EXPECT_EQ(s.colour, ink_color(0.7f));
}

TEST(Tokens, HeadingText) {
  struct Case {
    const TypeStyle* style;
    std::string_view family;
    float size, line_height, weight;
  };
  const Case cases[] = {
      {&night_display, "Bricolage Grotesque Display", 56, 56, 700},
      {&night_title, "Bricolage Grotesque", 20, 25, 700},
      {&night_caption, "Bricolage Grotesque", 12, 17, 400},  // 16.8
      {&night_ui, "Bricolage Grotesque", 14, 20, 500},       // 20.3
      {&label, "Bricolage Grotesque", 13, 20, 400},          // 19.5 rounds up
  };
  const Hsla colour = to_hsla(rgb(0x123456));
  for (const auto& c : cases) {
    const TextStyle s = heading_text(*c.style, colour);
    EXPECT_EQ(s.family, c.family) << c.style->name;
    EXPECT_EQ(s.size, c.size) << c.style->name;
    EXPECT_EQ(s.line_height, c.line_height) << c.style->name;
    EXPECT_EQ(s.weight, c.weight) << c.style->name;
    EXPECT_EQ(s.colour, colour);
  }
}

TEST(RenderState, AccentStateTakesAnInitialValueOnlyOnFirstUse) {
  const AccentBlock first = accent_block(rgb(0x2563EB), 0.1f, 12);
  std::thread([&] {
    EXPECT_EQ(accent_state(first), first);
    EXPECT_EQ(accent_state(default_accent_block()), first);
    accent_state() = default_accent_block();
    EXPECT_EQ(accent_state(), default_accent_block());
  }).join();
  // Another thread has its own.
  std::thread([] { EXPECT_EQ(accent_state(), default_accent_block()); }).join();
}

}  // namespace
}  // namespace corvane::themes
