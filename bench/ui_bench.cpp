// A synthetic page of 2,000 elements (a wrapping grid of cards with shadows and gradients, each
// with rows of text in nested flex rows) at 1180 × 760, scale 1.5: one frame's build and layout,
// layout alone, and the raster paint. Targets: layout under 2 ms, paint under 16 ms, one core.
#include <benchmark/benchmark.h>

#include <corvane/ui/testing/harness.hpp>

#include <fmt/format.h>

namespace {
using namespace corvane::ui;

constexpr int cards = 40;
constexpr int rows_per_card = 8;

Element page(Window&) {
  auto grid = div().id("cards").flex_row().flex_wrap().gap_x(px(8)).gap_y(px(8));
  for (int c = 0; c < cards; ++c) {
    auto card = div()
                    .id("card", c)
                    .flex_col()
                    .w(px(138))
                    .p(px(6))
                    .gap(px(1))
                    .rounded(10)
                    .border(1)
                    .border_color(white().opacity(0.12f))
                    .bg(linear_gradient(135, {rgb(0x2A2150), 0}, {rgb(0x3A2A6B), 1}))
                    .shadow({{black().opacity(0.3f), {0, 6}, 14, -3, false}});
    card.child(text(fmt::format("Instance {}", c)).font_weight(600).text_size(px(11)).line_height(px(14)));
    for (int r = 0; r < rows_per_card; ++r) {
      card.child(div()
                     .id("row", c * rows_per_card + r)
                     .flex_row()
                     .items_center()
                     .gap(px(4))
                     .child(div().size(px(5)).rounded(3).bg(rgb(0x4ADE80)))
                     .child(div().flex_1().min_w(px(0)).child(text(fmt::format("mod-{}", r)).text_ellipsis()))
                     .child(text(fmt::format("{}.{}", r, c)).text_color(white().opacity(0.6f)))
                     .child(div().px_(px(3)).rounded(4).bg(white().opacity(0.1f)).child(text("ok"))));
    }
    grid.child(std::move(card));
  }
  return div()
      .size_full()
      .p(px(12))
      .bg(rgb(0x17112B))
      .text_color(white())
      .font_family("Geist")
      .text_size(px(9))
      .line_height(px(11))
      .child(std::move(grid));
}

int element_count(const Window& w) { return int(w.nodes().size()); }

void BM_UiBuildAndLayout(benchmark::State& state) {
  testing::Harness h{1180, 760, 1.5f};
  h.draw(page);
  for (auto _ : state) h.draw(page);
  state.counters["elements"] = element_count(h.window());
}
BENCHMARK(BM_UiBuildAndLayout)->Unit(benchmark::kMillisecond);

void BM_UiLayout(benchmark::State& state) {
  testing::Harness h{1180, 760, 1.5f};
  h.draw(page);
  std::vector<Node> nodes = h.window().nodes();
  for (auto _ : state) {
    layout_tree(nodes, {1180, 760}, 16, h.text_system());
    benchmark::DoNotOptimize(nodes.data());
  }
  state.counters["elements"] = element_count(h.window());
}
BENCHMARK(BM_UiLayout)->Unit(benchmark::kMillisecond);

void BM_UiPaintRaster(benchmark::State& state) {
  testing::Harness h{1180, 760, 1.5f};
  h.draw(page);
  h.paint_frame();
  for (auto _ : state) h.paint_frame();
  state.counters["elements"] = element_count(h.window());
}
BENCHMARK(BM_UiPaintRaster)->Unit(benchmark::kMillisecond);

}  // namespace
