#include <corvane/ui/testing/harness.hpp>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace corvane::ui
