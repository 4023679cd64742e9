// Layout tables: each case is a tree of boxes and the border-box bounds a browser engine gives
// the same boxes (with `box-sizing: border-box`, as the layer sizes every box).
#include <corvane/ui/testing/harness.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace corvane::ui {
namespace {

Element box(std::string id, float w, float h) { return div().id(std::move(id)).w(px(w)).h(px(h)); }

struct LayoutCase {
  std::string name;
  std::function<Element()> tree;  // placed at the top left of an 800 × 600 window
  std::map<std::string, Bounds> expected;
  float tolerance = 0.01f;  // text cases: font metrics round differently by half a pixel
};

class LayoutTable : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTable, GivesTheBrowsersBounds) {
  const LayoutCase& c = GetParam();
  testing::Harness h{800, 600};
  h.draw([&](Window&) { return div().size_full().child(div().absolute().child(c.tree())); });
  for (const auto& [id, bounds] : c.expected) {
    const Node& n = h.find(id);
    auto near = [&](float a, float b) { return std::abs(a - b) <= c.tolerance; };
    EXPECT_TRUE(near(n.bounds.origin.x, bounds.origin.x) && near(n.bounds.origin.y, bounds.origin.y) &&
                near(n.bounds.size.width, bounds.size.width) && near(n.bounds.size.height, bounds.size.height))
        << id << ": got " << ::testing::PrintToString(n.bounds) << ", want " << ::testing::PrintToString(bounds);
  }
}

std::vector<LayoutCase> layout_cases() {
  return {
      // flex: 1 1 0 items: the automatic minimum keeps a box at its content's 200 px...
      {"basis_zero_keeps_content_minimum",
       [] {
         return div()
             .id("row")
             .flex_row()
             .w(px(300))
             .h(px(40))
             .child(div().id("a").flex_1().child(box("a-inner", 200, 10)))
             .child(div().id("b").flex_1());
       },
       {{"a", {{0, 0}, {200, 40}}}, {"b", {{200, 0}, {100, 40}}}}},
      // ...and `min-width: 0` lets both take half.
      {"basis_zero_with_min_width_zero",
       [] {
         return div()
             .id("row")
             .flex_row()
             .w(px(300))
             .h(px(40))
             .child(div().id("a").flex_1().min_w(px(0)).child(box("a-inner", 200, 10)))
             .child(div().id("b").flex_1());
       },
       {{"a", {{0, 0}, {150, 40}}}, {"b", {{150, 0}, {150, 40}}}, {"a-inner", {{0, 0}, {200, 10}}}}},
      {"shrink_weighs_by_basis",
       [] { return div().flex_row().w(px(200)).h(px(10)).child(box("a", 300, 10)).child(box("b", 100, 10)); },
       {{"a", {{0, 0}, {150, 10}}}, {"b", {{150, 0}, {50, 10}}}}},
      {"grow_shares_free_space_by_factor",
       [] {
         return div()
             .flex_row()
             .w(px(400))
             .h(px(10))
             .child(box("a", 100, 10).flex_grow(1))
             .child(box("b", 100, 10).flex_grow(3));
       },
       {{"a", {{0, 0}, {150, 10}}}, {"b", {{150, 0}, {250, 10}}}}},
      {"grow_respects_max_width",
       [] {
         return div()
             .flex_row()
             .w(px(400))
             .h(px(10))
             .child(div().id("a").flex_1().max_w(px(100)).h(px(10)))
             .child(div().id("b").flex_1().h(px(10)));
       },
       {{"a", {{0, 0}, {100, 10}}}, {"b", {{100, 0}, {300, 10}}}}},
      // Wrapping with a column gap of 10 and a row gap of 20, inside 5 px of padding.
      {"wrap_with_separate_gaps",
       [] {
         auto e = div().id("wrap").flex_row().flex_wrap().w(px(250)).p(px(5)).gap_x(px(10)).gap_y(px(20));
         for (int i = 0; i < 5; ++i) e.child(box("w" + std::to_string(i), 70, 30));
         return e;
       },
       {{"wrap", {{0, 0}, {250, 90}}},
        {"w0", {{5, 5}, {70, 30}}},
        {"w1", {{85, 5}, {70, 30}}},
        {"w2", {{165, 5}, {70, 30}}},
        {"w3", {{5, 55}, {70, 30}}},
        {"w4", {{85, 55}, {70, 30}}}}},
      // Absolute boxes against the padding box of a parent with a 2 px border.
      {"negative_and_percent_insets",
       [] {
         return div()
             .id("frame")
             .relative_pos()
             .w(px(200))
             .h(px(100))
             .border(2)
             .child(div().id("tl").absolute().left(px(-10)).top(percent(25)).w(percent(50)).h(px(20)))
             .child(div().id("br").absolute().right(px(-5)).bottom(percent(10)).w(px(30)).h(px(30)))
             .child(div().id("span").absolute().left(percent(10)).right(percent(10)).top(px(0)).h(px(5)));
       },
       {{"tl", {{-8, 26}, {98, 20}}}, {"br", {{173, 58.4f}, {30, 30}}}, {"span", {{21.6f, 2}, {156.8f, 5}}}}},
      {"relative_offset_moves_without_reflow",
       [] {
         return div()
             .flex_row()
             .w(px(300))
             .child(box("a", 50, 20).relative_pos().left(px(-5)).top(px(3)))
             .child(box("b", 50, 20));
       },
       {{"a", {{-5, 3}, {50, 20}}}, {"b", {{50, 0}, {50, 20}}}}},
      {"relative_percent_offsets_against_the_content_box",
       [] {
         return div().flex_row().w(px(300)).h(px(100)).p(px(50)).child(
             box("a", 20, 20).relative_pos().left(percent(10)).bottom(percent(50)));
       },
       {{"a", {{70, 50}, {20, 20}}}}},
      {"max_width_in_percent",
       [] {
         return div()
             .id("col")
             .flex_col()
             .w(px(400))
             .child(div().id("stretched").max_w(percent(25)).h(px(10)))
             .child(div().id("sized").w(percent(100)).max_w(percent(50)).h(px(10)));
       },
       {{"stretched", {{0, 0}, {100, 10}}}, {"sized", {{0, 10}, {200, 10}}}}},
      {"auto_margins_take_free_space_before_justify",
       [] {
         return div()
             .flex_row()
             .justify_center()
             .w(px(300))
             .h(px(50))
             .child(box("a", 50, 20).ml(auto_length()))
             .child(box("b", 50, 20).mt(auto_length()));
       },
       {{"a", {{200, 0}, {50, 20}}}, {"b", {{250, 30}, {50, 20}}}}},
      {"centred_by_auto_margins_on_both_sides",
       [] { return div().flex_col().w(px(300)).child(box("a", 100, 20).mx_auto()); },
       {{"a", {{100, 0}, {100, 20}}}}},
      // Baselines: a box with none aligns its bottom margin edge; a flex column takes its first
      // item's.
      {"baseline_alignment",
       [] {
         return div()
             .id("row")
             .flex_row()
             .items_baseline()
             .w(px(300))
             .child(box("a", 40, 40).mt(px(10)))
             .child(box("b", 40, 20))
             .child(div().id("c").flex_col().w(px(40)).h(px(30)).pt(px(5)).child(box("c-inner", 40, 10)));
       },
       {{"row", {{0, 0}, {300, 65}}},
        {"a", {{0, 10}, {40, 40}}},
        {"b", {{40, 30}, {40, 20}}},
        {"c", {{80, 35}, {40, 30}}}}},
      // Text baselines: half the leading above the line, then the font's ascent.
      {"baseline_alignment_with_text",
       [] {
         return div()
             .id("row")
             .flex_row()
             .items_baseline()
             .w(px(300))
             .font_family("Geist")
             .text_size(px(14))
             .line_height(px(20))
             .child(box("box", 40, 30))
             .child(div().id("t").child("Baseline"))
             .child(div().id("big").text_size(px(28)).line_height(px(40)).child("Big"));
       },
       {{"row", {{0, 0}, {300, 40}}},
        {"box", {{0, 0}, {40, 30}}},
        {"t", {{40, 15}, {54.92f, 20}}},
        {"big", {{94.92f, 0}, {42.02f, 40}}}},
       0.5f},
      {"align_items",
       [] {
         return div()
             .flex_col()
             .child(div().flex_row().items_center().h(px(100)).child(box("center", 10, 20)))
             .child(div().flex_row().items_end().h(px(100)).child(box("end", 10, 20)))
             .child(div().flex_row().h(px(100)).child(div().id("stretch").w(px(10))));
       },
       {{"center", {{0, 40}, {10, 20}}}, {"end", {{0, 180}, {10, 20}}}, {"stretch", {{0, 200}, {10, 100}}}}},
      {"justify_content",
       [] {
         auto row = [](std::string prefix, auto&& set) {
           auto e = div().flex_row().w(px(300)).h(px(10));
           set(e);
           e.child(box(prefix + "-1", 50, 10)).child(box(prefix + "-2", 50, 10));
           return e;
         };
         return div()
             .flex_col()
             .child(row("center", [](Element& e) { e.justify_center(); }))
             .child(row("end", [](Element& e) { e.justify_end(); }))
             .child(row("between", [](Element& e) { e.justify_between(); }));
       },
       {{"center-1", {{100, 0}, {50, 10}}},
        {"center-2", {{150, 0}, {50, 10}}},
        {"end-1", {{200, 10}, {50, 10}}},
        {"end-2", {{250, 10}, {50, 10}}},
        {"between-1", {{0, 20}, {50, 10}}},
        {"between-2", {{250, 20}, {50, 10}}}}},
      {"column_body_grows_below_header",
       [] {
         return div()
             .flex_col()
             .w(px(100))
             .h(px(200))
             .p(px(10))
             .gap(px(4))
             .child(box("header", 80, 50))
             .child(div().id("body").flex_1().min_h(px(0)));
       },
       {{"header", {{10, 10}, {80, 50}}}, {"body", {{10, 64}, {80, 126}}}}},
      {"grid_of_three_columns",
       [] {
         auto g = div().id("grid").grid(3).w(px(320)).gap_x(px(10)).gap_y(px(6));
         g.child(box("g0", 10, 20)).child(box("g1", 10, 40)).child(box("g2", 10, 20)).child(box("g3", 10, 30));
         g.child(div().id("g4"));  // no size of its own: fills its cell
         return g;
       },
       {{"grid", {{0, 0}, {320, 76}}},
        {"g0", {{0, 0}, {10, 20}}},
        {"g1", {{110, 0}, {10, 40}}},
        {"g2", {{220, 0}, {10, 20}}},
        {"g3", {{0, 46}, {10, 30}}},
        {"g4", {{110, 46}, {100, 30}}}}},
      {"hidden_children_take_no_room",
       [] {
         return div().flex_row().w(px(300)).gap(px(10)).child(box("gone", 50, 10).hidden()).child(box("kept", 50, 10));
       },
       {{"kept", {{0, 0}, {50, 10}}}}},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, LayoutTable, ::testing::ValuesIn(layout_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(Layout, AfterLayoutHookReceivesTheChildrensRectangles) {
  testing::Harness h{400, 300};
  Bounds self;
  std::vector<Bounds> kids;
  h.draw([&](Window&) {
    return div()
        .flex_row()
        .gap(px(5))
        .p(px(2))
        .on_after_layout([&](const Bounds& b, std::span<const Bounds> c) {
          self = b;
          kids.assign(c.begin(), c.end());
        })
        .child(box("a", 10, 10))
        .child(box("b", 20, 10));
  });
  EXPECT_EQ(self, (Bounds{{0, 0}, {400, 300}}));
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(kids[1], (Bounds{{17, 2}, {20, 10}}));
}

TEST(Layout, TextWrapsInsideANarrowFlexItemAndGrowsTaller) {
  testing::Harness h{800, 600};
  std::string words = "one two three four five six seven eight nine ten";
  h.draw([&](Window&) {
    return div().child(div().id("row").flex_row().w(px(120)).text_size(px(14)).line_height(px(20)).child(
        div().id("cell").flex_1().min_w(px(0)).child(text(words).id("t"))));
  });
  const Node& t = h.find("t");
  EXPECT_LE(t.bounds.size.width, 120.f);
  EXPECT_GT(t.bounds.size.height, 20.f);
  EXPECT_EQ(std::fmod(t.bounds.size.height, 20.f), 0.f);
  EXPECT_EQ(h.find("row").bounds.size.height, t.bounds.size.height);
}

TEST(Layout, RemsFollowTheRootSize) {
  testing::Harness h{800, 600};
  h.draw([&](Window&) { return div().child(div().id("r").w(rems(2)).h(rems(0.5f))); });
  EXPECT_EQ(h.find("r").bounds.size, (Size{32, 8}));
}

TEST(Layout, ScrollingMovesTheContentWithinItsLimits) {
  testing::Harness h{800, 600};
  auto view = [&](Window&) {
    auto list = div().id("list").flex_col().h(px(100)).overflow_y_scroll();
    for (int i = 0; i < 10; ++i) list.child(box("row", 50, 30).id("row", i).flex_none());
    return div().child(std::move(list));
  };
  h.draw(view);
  EXPECT_EQ(h.window().max_scroll_offset({"list"}), (Size{0, 200}));
  h.window().set_scroll_offset({"list"}, {0, -500});
  h.draw(view);
  EXPECT_EQ(h.find("row", 0).bounds.origin.y, -200.f);
  EXPECT_EQ(h.find("row", 9).bounds.origin.y, 70.f);
}

}  // namespace
}  // namespace corvane::ui
