#include <corvane/ui/testing/harness.hpp>

#include "window_host.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

namespace corvane::ui {
namespace {

// The OpenGL back end draws the same frame as the raster one, within antialiasing.
TEST(OpenGl, MatchesTheRasterBackEnd) {
  testing::Harness h{160, 120, 1.5f};
  auto view = [](Window&) {
    return div()
        .size_full()
        .bg(white())
        .p(px(12))
        .flex_row()
        .gap(px(10))
        .child(div().size(px(50)).rounded(12).bg(linear_gradient(135, {rgb(0xFF0000), 0}, {rgb(0x0000FF), 1})))
        .child(div().size(px(50)).border_t(4).border_r(8).border_color(rgb(0x1E40AF)).bg(rgb(0xFFF3C4)));
  };
  h.draw(view);
  auto raster = h.render_rgba();
  auto gl = h.render_rgba_opengl(view);
  if (!gl) {
    if (std::getenv("CORVANE_REQUIRE_OPENGL")) FAIL() << "no OpenGL context";
    GTEST_SKIP() << "no OpenGL context here";
  }
  ASSERT_EQ(gl->size(), raster.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < raster.size(); ++i)
    if (std::abs(int(raster[i]) - int((*gl)[i])) > 40) ++differing;
  EXPECT_LT(double(differing) / double(raster.size()), 0.01);
}

// A title bar with the caption and three buttons over a plain body.
Element frameless_view(Window& w) {
  auto button = [](std::string id, WindowControlArea area) {
    return div().id(std::move(id)).w(px(30)).h(px(26)).flex_none().bg(rgb(0x333333)).window_control_area(area);
  };
  return div()
      .size_full()
      .flex_col()
      .bg(w.is_maximized() ? rgb(0x2050A0) : rgb(0x10A050))
      .child(div()
                 .id("title-bar")
                 .h(px(32))
                 .flex_none()
                 .flex_row()
                 .bg(rgb(0xA01010))
                 .child(div().id("window-drag").flex_1().h(px(32)).window_control_area(WindowControlArea::drag))
                 .child(button("window-minimize", WindowControlArea::minimize))
                 .child(button("window-maximize", WindowControlArea::maximize))
                 .child(button("window-close", WindowControlArea::close)));
}

TEST(OpenGl, TheFramelessWindowOpensPaintsAndObeysItsControls) {
  if (!qt::WindowHost::can_show()) {
    if (std::getenv("CORVANE_REQUIRE_OPENGL")) FAIL() << "no display to show a window on";
    GTEST_SKIP() << "no display here";
  }
  qt::WindowHost host(frameless_view, {300, 200});
  host.show();
  ASSERT_TRUE(host.wait_until_exposed());
  EXPECT_EQ(host.title(), "Corvane Launcher");
  EXPECT_TRUE(host.frameless());

  int w = 0, h = 0;
  auto frame = host.grab_rgba(&w, &h);
  ASSERT_EQ(w, 300);
  auto at = [&](int x, int y) {
    std::size_t i = (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4;
    return std::array<int, 3>{frame[i], frame[i + 1], frame[i + 2]};
  };
  EXPECT_EQ(at(20, 10), (std::array<int, 3>{0xA0, 0x10, 0x10}));    // the bar
  EXPECT_EQ(at(150, 150), (std::array<int, 3>{0x10, 0xA0, 0x50}));  // the body

  // Buttons sit at the right: close at 270-300, maximise 240-270, minimise 210-240.
  host.press({50, 10});
  EXPECT_EQ(host.system_move_requests(), 1);
  host.click({255, 10});
  EXPECT_TRUE(host.maximized());
  EXPECT_TRUE(host.window().is_maximized());
  frame = host.grab_rgba(&w, &h);
  EXPECT_EQ(at(150, 150), (std::array<int, 3>{0x20, 0x50, 0xA0}));  // the view saw the state
  host.click({255, 10});
  EXPECT_FALSE(host.maximized());
  host.click({225, 10});
  EXPECT_TRUE(host.minimized());
  EXPECT_TRUE(host.visible());
  host.click({285, 10});
  EXPECT_FALSE(host.visible());
}

}  // namespace
}  // namespace corvane::ui
