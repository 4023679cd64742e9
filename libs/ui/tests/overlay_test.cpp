// Deferred layers, anchored boxes and tooltips.
#include <corvane/ui/testing/harness.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::Not;

std::array<std::uint8_t, 3> pixel(const std::vector<std::uint8_t>& rgba, int width, int x, int y) {
  std::size_t at = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
  return {rgba[at], rgba[at + 1], rgba[at + 2]};
}

TEST(Overlay, DeferredLayersPaintAndTakeThePointerAboveTheRest) {
  testing::Harness h{100, 100};
  // Written first, painted last; the higher priority over the lower.
  h.draw([](Window&) {
    return div()
        .size_full()
        .child(deferred(anchored({0, 0}).id("menu").child(div().w(px(40)).h(px(40)).bg(rgb(0xFF0000))), 2))
        .child(deferred(anchored({20, 20}).id("low").child(div().w(px(40)).h(px(40)).bg(rgb(0x0000FF))), 1))
        .child(div().id("page").size_full().bg(rgb(0x00FF00)));
  });
  int w = 0;
  auto rgba = h.render_rgba(&w);
  using P = std::array<std::uint8_t, 3>;
  EXPECT_EQ(pixel(rgba, w, 10, 10), (P{255, 0, 0}));
  EXPECT_EQ(pixel(rgba, w, 30, 30), (P{255, 0, 0}));  // the menu over the lower layer
  EXPECT_EQ(pixel(rgba, w, 50, 50), (P{0, 0, 255}));
  EXPECT_EQ(pixel(rgba, w, 80, 80), (P{0, 255, 0}));
  EXPECT_EQ(h.window().hit_test({30, 30})->name, "menu");
  EXPECT_EQ(h.window().hit_test({50, 50})->name, "low");
  EXPECT_EQ(h.window().hit_test({80, 80})->name, "page");
}

TEST(Overlay, AnchoredBoxesSitAtTheirPointInsideTheWindow) {
  struct Case {
    Point at;
    Point origin;
  };
  for (const Case& c : {Case{{30, 40}, {30, 40}}, Case{{180, 10}, {150, 10}},  // would stick out on the right
                        Case{{10, 190}, {10, 180}},                            // and at the bottom
                        Case{{-20, -5}, {0, 0}}}) {
    testing::Harness h{200, 200};
    h.draw([&](Window&) {
      return div().size_full().p(px(7)).child(
          div().w(px(60)).h(px(60)).child(anchored(c.at).id("box").child(div().w(px(50)).h(px(20)))));
    });
    EXPECT_EQ(h.find("box").bounds, (Bounds{c.origin, {50, 20}}));
  }
}

struct TipView {
  Element render() {
    return div()
        .size_full()
        .flex_row()
        .child(div().id("info").w(px(50)).h(px(50)).tooltip([](Window&) { return text("Open the notes"); }))
        .child(div().id("other").w(px(50)).h(px(50)).tooltip([](Window&) { return text("Another"); }))
        .child(div().id("plain").w(px(50)).h(px(50)));
  }
};

TEST(Tooltip, ShowsAfterTheDelayAndHidesOnLeave) {
  testing::Harness h{300, 200};
  TipView v;
  h.draw([&](Window&) { return v.render(); });
  h.move({10, 10});
  h.advance(tooltip_delay - 1ms);
  EXPECT_THAT(h.texts(), Not(Contains("Open the notes")));
  h.advance(1ms);
  EXPECT_THAT(h.texts(), Contains("Open the notes"));
  EXPECT_EQ(h.window().tooltip_owner()->name, "info");

  // Resting on the tooltip's owner keeps it; leaving hides it at once.
  h.move({20, 20});
  EXPECT_THAT(h.texts(), Contains("Open the notes"));
  h.move({120, 10});
  EXPECT_THAT(h.texts(), Not(Contains("Open the notes")));
  EXPECT_FALSE(h.window().tooltip_owner().has_value());

  // Another owner waits its own delay.
  h.move({60, 10});
  h.advance(tooltip_delay / 2);
  EXPECT_THAT(h.texts(), Not(Contains("Another")));
  h.advance(tooltip_delay);
  EXPECT_THAT(h.texts(), Contains("Another"));
}

TEST(Tooltip, NeverTakesThePointerFromItsOwner) {
  testing::Harness h{300, 200};
  TipView v;
  h.draw([&](Window&) { return v.render(); });
  h.move({10, 10});
  h.advance(tooltip_delay);
  // The tooltip lies 20 px below the pointer, over "info" too.
  h.move({12, 32});
  EXPECT_TRUE(h.window().is_hovered({"info", std::nullopt}));
  EXPECT_THAT(h.texts(), Contains("Open the notes"));
}

}  // namespace
}  // namespace corvane::ui
