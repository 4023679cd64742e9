#include <corvane/ui/testing/harness.hpp>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

const Hsla idle = rgb(0x101010), hovered = rgb(0x202020), group_lit = rgb(0x303030), pressed = rgb(0x404040),
           focused = rgb(0x505050);

std::optional<Hsla> background(const Node& n) {
  if (!n.style.background) return std::nullopt;
  return std::get<Hsla>(*n.style.background);
}

Element card() {
  return div().size_full().child(div()
                                     .id("card")
                                     .group("card")
                                     .absolute()
                                     .left(px(10))
                                     .top(px(10))
                                     .w(px(100))
                                     .h(px(60))
                                     .flex_row()
                                     .child(div()
                                                .id("button")
                                                .size(px(20))
                                                .bg(idle)
                                                .cursor_pointer()
                                                .hover([](StyleRefinement& s) { s.bg(rgb(0x999999)).opacity(0.5f); })
                                                // A later call replaces the whole slot: the opacity above is gone.
                                                .hover([](StyleRefinement& s) { s.bg(hovered); })
                                                .active([](StyleRefinement& s) { s.bg(pressed); })
                                                .focus([](StyleRefinement& s) { s.bg(focused); }))
                                     .child(div().id("badge").size(px(20)).bg(idle).group_hover(
                                         "card", [](StyleRefinement& s) { s.bg(group_lit); })));
}

TEST(Element, StateSlotsFollowThePointerAndFocus) {
  testing::Harness h{200, 100};
  auto view = [](Window&) { return card(); };
  h.draw(view);
  EXPECT_EQ(background(h.find("button")), idle);
  EXPECT_EQ(background(h.find("badge")), idle);

  // Over the card but not the button: only the group slot applies.
  h.window().mouse_move({90, 50});
  h.draw(view);
  EXPECT_EQ(background(h.find("button")), idle);
  EXPECT_EQ(background(h.find("badge")), group_lit);
  EXPECT_EQ(h.window().cursor(), Cursor::arrow);

  h.window().mouse_move({15, 15});
  h.draw(view);
  EXPECT_EQ(background(h.find("button")), hovered);
  EXPECT_EQ(h.find("button").style.opacity, 1.f);
  EXPECT_EQ(h.window().cursor(), Cursor::pointing_hand);

  h.window().mouse_down();
  h.draw(view);
  EXPECT_EQ(background(h.find("button")), pressed);
  h.window().mouse_up();

  h.window().mouse_move({190, 90});
  h.window().focus(ElementId{"button", std::nullopt});
  h.draw(view);
  EXPECT_EQ(background(h.find("button")), focused);
  EXPECT_EQ(background(h.find("badge")), idle);
}

TEST(Element, ClippedPartsAreNotHovered) {
  testing::Harness h{200, 100};
  auto view = [](Window&) {
    return div().size_full().child(div().w(px(50)).h(px(50)).overflow_hidden().child(
        div().id("wide").w(px(150)).h(px(20)).hover([](StyleRefinement& s) { s.bg(hovered); })));
  };
  h.window().mouse_move({100, 10});  // inside the child's box, outside its clipping parent
  h.draw(view);
  EXPECT_FALSE(h.window().is_hovered({"wide"}));
  h.window().mouse_move({20, 10});
  h.draw(view);
  EXPECT_TRUE(h.window().is_hovered({"wide"}));
}

TEST(Element, CanvasPrepaintPaintAndHitboxes) {
  testing::Harness h{100, 100};
  Bounds prepaint_bounds;
  h.draw([&](Window&) {
    return div().size_full().bg(white()).child(
        canvas(
            [&](const Bounds& b, Window&) -> std::any {
              prepaint_bounds = b;
              return b.size.width / 2;
            },
            [](const Bounds& b, std::any& state, CanvasPaint& paint) {
              float half = std::any_cast<float>(state);
              Bounds left{b.origin, {half, b.size.height}};
              paint.quad({left, {}, Fill(rgb(0x000000)), {}, {}});
              paint.quad({{{b.origin.x + half, b.origin.y}, {half, b.size.height}},
                          {},
                          Fill(linear_gradient(90, {rgb(0xFF0000), 0}, {rgb(0xFF0000), 1})),
                          {},
                          {}});
              paint.hitbox(left, ElementId{"left-half", std::nullopt});
            })
            .id("canvas")
            .absolute()
            .left(px(20))
            .top(px(20))
            .size(px(40)));
  });
  EXPECT_EQ(prepaint_bounds, (Bounds{{20, 20}, {40, 40}}));
  int w = 0;
  auto px = h.render_rgba(&w);
  auto red = [&](int x, int y) { return px[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4]; };
  EXPECT_EQ(red(30, 30), 0);    // the black half
  EXPECT_EQ(red(50, 30), 255);  // the gradient half
  EXPECT_EQ(red(70, 30), 255);  // outside: white
  EXPECT_EQ(h.window().hit_test({25, 25}), (ElementId{"left-half", std::nullopt}));
  EXPECT_EQ(h.window().hit_test({55, 25}), (ElementId{"canvas", std::nullopt}));
}

class Counter : public View {
 public:
  int renders = 0;
  Element render(Window&) override {
    ++renders;
    return div().id("counter").child(text("rendered " + std::to_string(renders)));
  }
};

TEST(Element, ViewsRenderAsChildrenEveryFrame) {
  testing::Harness h{200, 100};
  auto counter = std::make_shared<Counter>();
  auto view = [&](Window&) { return div().id("root").flex_col().child(text("above")).child(counter); };
  h.draw(view);
  h.draw(view);
  EXPECT_EQ(h.texts(), (std::vector<std::string>{"above", "rendered 2"}));
  const Node& root = h.find("root");
  ASSERT_EQ(h.children(root).size(), 2u);
  EXPECT_EQ(h.children(root)[1]->element->element_id(), (ElementId{"counter", std::nullopt}));
  EXPECT_THROW(h.find("nothing"), std::out_of_range);
}

TEST(Element, IdsWithAnIndexAreDistinct) {
  testing::Harness h{200, 100};
  h.draw(
      [](Window&) { return div().flex_col().child(div().id("row", 1).h(px(10))).child(div().id("row", 2).h(px(20))); });
  EXPECT_EQ(h.find("row", 2).bounds.size.height, 20.f);
  EXPECT_EQ((ElementId{"row", 2}).to_string(), "row-2");
}

}  // namespace
}  // namespace corvane::ui
