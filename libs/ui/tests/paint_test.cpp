// Paint goldens, rendered offscreen with the raster back end. Each case also probes a few pixels
// whose colour follows from the style alone, so a wrong golden cannot pass unnoticed.
#include <corvane/ui/assets.hpp>
#include <corvane/ui/testing/harness.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace corvane::ui {
namespace {

const std::filesystem::path data_dir = CORVANE_TEST_DATA_DIR;

struct Probe {
  Point at;            // logical pixels
  std::uint32_t rgba;  // 0xRRGGBBAA
  int tolerance = 12;
};

struct PaintCase {
  std::string name;
  float scale;
  std::function<Element()> scene;  // drawn over a white 160 × 120 window
  std::vector<Probe> probes;
};

void use_test_assets() {
  set_asset_loader([](std::string_view path) -> std::optional<std::string> {
    std::ifstream in(data_dir / path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  });
}

class PaintGolden : public ::testing::TestWithParam<PaintCase> {};

TEST_P(PaintGolden, MatchesGoldenAndProbes) {
  const PaintCase& c = GetParam();
  use_test_assets();
  testing::Harness h{160, 120, c.scale};
  h.draw([&](Window&) { return div().size_full().bg(white()).child(c.scene()); });
  int w = 0, ht = 0;
  auto pixels = h.render_rgba(&w, &ht);
  for (const Probe& p : c.probes) {
    int x = int(p.at.x * c.scale), y = int(p.at.y * c.scale);
    ASSERT_TRUE(x >= 0 && y >= 0 && x < w && y < ht);
    const std::uint8_t* px = &pixels[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
    std::uint8_t want[4] = {std::uint8_t(p.rgba >> 24), std::uint8_t(p.rgba >> 16), std::uint8_t(p.rgba >> 8),
                            std::uint8_t(p.rgba)};
    for (int k = 0; k < 4; ++k)
      EXPECT_NEAR(px[k], want[k], p.tolerance)
          << "pixel (" << p.at.x << ", " << p.at.y << ") channel " << k << " of " << c.name;
  }
  // The first frame fills the back end's picture caches, the second draws from them.
  for (int frame = 0; frame < 2; ++frame) {
    auto result = h.compare_golden(data_dir / "goldens" / (c.name + ".png"));
    EXPECT_TRUE(result.ok) << "frame " << frame << ": " << result.message;
  }
}

std::vector<PaintCase> paint_cases() {
  return {
      {"per_corner_radii",
       1,
       [] {
         return div()
             .absolute()
             .left(px(30))
             .top(px(20))
             .w(px(100))
             .h(px(80))
             .bg(rgb(0xE53935))
             .rounded_corners({0, 10, 30, 40});
       },
       {{{30.5f, 20.5f}, 0xE53935FF}, {{31, 99}, 0xFFFFFFFF}, {{80, 60}, 0xE53935FF}, {{129, 21}, 0xFFFFFFFF}}},
      {"top_and_right_borders",
       1,
       [] {
         return div()
             .absolute()
             .left(px(30))
             .top(px(20))
             .w(px(100))
             .h(px(80))
             .bg(rgb(0xFFF3C4))
             .border_t(6)
             .border_r(10)
             .border_color(rgb(0x1E40AF))
             .rounded(12);
       },
       {{{80, 22}, 0x1E40AFFF}, {{125, 60}, 0x1E40AFFF}, {{33, 60}, 0xFFF3C4FF}, {{80, 97}, 0xFFF3C4FF}}},
      {"gradient_135_degrees",
       1,
       [] {
         return div().absolute().left(px(20)).top(px(20)).w(px(120)).h(px(80)).bg(
             linear_gradient(135, {rgb(0xFF0000), 0}, {rgb(0x0000FF), 1}));
       },
       // The corners on the gradient line's ends get the end colours; the other two the middle.
       {{{20.5f, 20.5f}, 0xFF0000FF, 16}, {{139.5f, 99.5f}, 0x0000FFFF, 16}, {{139.5f, 20.5f}, 0x660099FF, 16}}},
      {"inset_and_spread_shadows",
       1.5f,
       [] {
         return div()
             .child(div()
                        .absolute()
                        .left(px(20))
                        .top(px(30))
                        .size(px(50))
                        .bg(rgb(0xFFFFFF))
                        .shadow({{rgb(0x000000), {0, 0}, 0, 8, false}}))
             .child(div()
                        .absolute()
                        .left(px(95))
                        .top(px(30))
                        .size(px(50))
                        .bg(rgb(0xFFFFFF))
                        .border(1)
                        .border_color(rgb(0x888888))
                        .shadow({{rgb(0x16A34A), {0, 0}, 0, 6, true}, {black().opacity(0.4f), {0, 6}, 12, -2, false}}));
       },
       {{{16, 55}, 0x000000FF}, {{45, 55}, 0xFFFFFFFF}, {{99, 55}, 0x16A34AFF}, {{120, 55}, 0xFFFFFFFF}}},
      {"group_opacity",
       1,
       [] {
         return div()
             .absolute()
             .left(px(20))
             .top(px(20))
             .w(px(120))
             .h(px(80))
             .opacity(0.5f)
             .child(div().absolute().left(px(0)).top(px(0)).size(px(60)).bg(rgb(0xFF0000)))
             .child(div().absolute().left(px(40)).top(px(20)).size(px(60)).bg(rgb(0x0000FF)));
       },
       // Where they overlap only the blue shows, at half strength over white.
       {{{70, 50}, 0x7F7FFFFF}, {{30, 30}, 0xFF7F7FFF}, {{10, 10}, 0xFFFFFFFF}}},
      {"tinted_svg_icon",
       2,
       [] {
         return div()
             .flex_row()
             .gap(px(16))
             .p(px(16))
             .text_color(rgb(0x16A34A))
             .child(svg("icons/check.svg").size(px(48)))
             .child(svg("icons/check.svg").size(px(48)).rotate_half_turn().text_color(rgb(0x7C3AED)));
       },
       // The red square of the file takes the tint; turned by π it sits at the bottom right.
       {{{16 + 48 * 5.f / 24, 16 + 48 * 4.f / 24}, 0x16A34AFF},
        {{80 + 48 * 19.f / 24, 16 + 48 * 20.f / 24}, 0x7C3AEDFF}}},
      {"repeated_boxes_off_the_pixel_grid",
       1.5f,
       [] {
         // The same shapes at fractional places, in a faded group and under a rounded clip.
         auto card = [](float left, float top) {
           return div()
               .absolute()
               .left(px(left))
               .top(px(top))
               .w(px(40))
               .h(px(34))
               .rounded(8)
               .border(1)
               .border_color(white().opacity(0.5f))
               .bg(linear_gradient(135, {rgb(0x2A2150), 0}, {rgb(0x3A2A6B), 1}))
               .shadow({{black().opacity(0.5f), {0, 4}, 10, -2, false}});
         };
         auto scene = div().size_full();
         scene.child(card(6.3f, 8.25f)).child(card(56.6f, 8.25f)).child(card(106.9f, 8.6f));
         scene.child(div()
                         .absolute()
                         .left(px(6.5f))
                         .top(px(60.4f))
                         .w(px(40))
                         .h(px(34))
                         .rounded(6)
                         .bg(rgb(0xFFF3C4))
                         .shadow({{rgb(0x16A34A), {1, 1}, 4, 2, true}, {black().opacity(0.6f), {3, 3}, 0, 0, false}}));
         scene.child(div().absolute().left(px(56.6f)).top(px(60.4f)).opacity(0.6f).child(card(0, 0)));
         scene.child(div()
                         .absolute()
                         .left(px(104.2f))
                         .top(px(56.7f))
                         .w(px(50))
                         .h(px(44))
                         .rounded(14)
                         .overflow_hidden()
                         .bg(rgb(0xDDE6F5))
                         .child(card(-6.4f, 12.3f)));
         for (int i = 0; i < 12; ++i)
           scene.child(div()
                           .absolute()
                           .left(px(6.2f + float(i) * 12.35f))
                           .top(px(106.3f + float(i % 3) * 0.3f))
                           .size(px(5))
                           .rounded(3)
                           .bg(rgb(0x4ADE80)));
         return scene;
       },
       {{{26, 78}, 0xFFF3C4FF}, {{150, 3}, 0xFFFFFFFF}, {{150, 90}, 0xDDE6F5FF}, {{3, 110}, 0xFFFFFFFF}}},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, PaintGolden, ::testing::ValuesIn(paint_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(Paint, ClipsChildrenToRoundedOverflow) {
  testing::Harness h{100, 100};
  h.draw([&](Window&) {
    return div().size_full().bg(white()).child(
        div().absolute().left(px(10)).top(px(10)).size(px(60)).rounded(30).overflow_hidden().child(
            div().size(px(60)).bg(rgb(0x000000))));
  });
  int w = 0;
  auto pixels = h.render_rgba(&w);
  auto at = [&](int x, int y) { return pixels[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4]; };
  EXPECT_EQ(at(40, 40), 0);    // inside the circle: black
  EXPECT_EQ(at(12, 12), 255);  // the clipped corner: white
}

// A box clipped away gets no picture, and draws in full once it moves into view.
TEST(Paint, AShapeClippedAwayShowsOnceItMovesIntoView) {
  testing::Harness h{100, 100};
  float top = 80;
  auto view = [&](Window&) {
    return div().size_full().bg(white()).child(
        div().absolute().left(px(10)).top(px(10)).size(px(60)).overflow_hidden().child(
            div().absolute().left(px(10)).top(px(top)).size(px(30)).rounded(6).bg(black()).shadow(
                {{black(), {0, 0}, 0, 4, false}})));
  };
  for (float place : {80.f, 10.f}) {
    top = place;
    h.draw(view);
    int w = 0;
    auto pixels = h.render_rgba(&w);
    auto at = [&](int x, int y) { return int(pixels[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4]); };
    bool shown = place == 10.f;
    EXPECT_EQ(at(35, 35), shown ? 0 : 255) << "box at " << place;
    EXPECT_EQ(at(17, 35), shown ? 0 : 255) << "spread shadow at " << place;
  }
}

// Shapes too large to keep as pictures are filled in bands of rows: no seam may show between them.
TEST(Paint, FillsTooLargeForAPictureShowNoSeams) {
  struct Case {
    std::string name;
    std::function<Element()> shape;
    int x;     // a column through the shape
    int seen;  // red channel all along it
  };
  std::vector<Case> cases{
      {"translucent square", [] { return div().w(px(1000)).h(px(950)).bg(black().opacity(0.5f)); }, 500, 127},
      {"rounded gradient",
       [] {
         return div().w(px(1000)).h(px(950)).rounded(40).bg(
             linear_gradient(90, {rgb(0x404040), 0}, {rgb(0xC0C0C0), 1}));
       },
       500, 128},
      {"spread shadow",
       [] { return div().w(px(1000)).h(px(950)).bg(white()).shadow({{black(), {0, 0}, 0, 20, false}}); },
       -10, 0},
  };
  for (const Case& c : cases) {
    testing::Harness h{1100, 1000};
    h.draw([&](Window&) {
      return div().size_full().bg(white()).child(div().absolute().left(px(40.5f)).top(px(25.25f)).child(c.shape()));
    });
    int w = 0;
    auto pixels = h.render_rgba(&w);
    int x = 40 + c.x;
    for (int y = 30; y < 970; ++y) {
      int red = pixels[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
      ASSERT_NEAR(red, c.seen, 2) << c.name << " at row " << y;
    }
  }
}

// Groups inside groups: each layer blends into the one below it, so the opacities multiply.
TEST(Paint, NestedGroupsMultiplyTheirOpacity) {
  testing::Harness h{60, 60};
  h.draw([&](Window&) {
    return div().size_full().bg(white()).child(div().size_full().opacity(0.5f).child(
        div().size_full().opacity(0.5f).child(div().size_full().opacity(0.5f).child(div().size(px(40)).bg(black())))));
  });
  int w = 0;
  auto pixels = h.render_rgba(&w);
  auto at = [&](int x, int y) { return int(pixels[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4]); };
  EXPECT_NEAR(at(20, 20), 255 * 7 / 8, 2);
  EXPECT_EQ(at(50, 50), 255);
}

}  // namespace
}  // namespace corvane::ui
