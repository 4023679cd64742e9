// Pointer dispatch: phases, stops, window listeners, occlusion, outside presses, clicks, hover
// and drops, through the harness's scripted input.
#include <corvane/ui/testing/harness.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::string phase_name(DispatchPhase p) { return p == DispatchPhase::capture ? "capture" : "bubble"; }

// root (capture and bubble) > frame canvas registering window listeners while painting > inner.
struct PhaseLog {
  std::vector<std::string> log;
  bool stop_in_root_capture = false;

  Element render() {
    auto canvas_paint = [this](const Bounds&, std::any&, CanvasPaint& paint) {
      paint.window()->on_mouse_event(std::function<void(const MouseDownEvent&, DispatchPhase, Window&)>(
          [this](const MouseDownEvent&, DispatchPhase p, Window&) { log.push_back("window " + phase_name(p)); }));
    };
    return div()
        .id("root")
        .size_full()
        .capture_any_mouse_down([this](const MouseDownEvent&, Window& w) {
          log.push_back("root capture");
          if (stop_in_root_capture) w.stop_propagation();
        })
        .on_mouse_down(MouseButton::left, [this](const MouseDownEvent&, Window&) { log.push_back("root bubble"); })
        .child(canvas([](const Bounds&, Window&) { return std::any(); }, canvas_paint))
        .child(div()
                   .id("inner")
                   .w(px(50))
                   .h(px(50))
                   .capture_any_mouse_down([this](const MouseDownEvent&, Window&) { log.push_back("inner capture"); })
                   .on_mouse_down(MouseButton::left,
                                  [this](const MouseDownEvent&, Window&) { log.push_back("inner bubble"); })
                   .on_mouse_down(MouseButton::right,
                                  [this](const MouseDownEvent&, Window&) { log.push_back("inner right"); })
                   .on_click([this](const ClickEvent&, Window&) { log.push_back("inner click"); }));
  }
};

TEST(Dispatch, CaptureRunsFrontToBackThenBubbleBackToFront) {
  testing::Harness h{200, 200};
  PhaseLog v;
  h.draw([&](Window&) { return v.render(); });
  h.mouse_down({10, 10});
  // The window listeners sit where their canvas is painted: after the root, before "inner".
  EXPECT_THAT(v.log, ElementsAre("root capture", "window capture", "inner capture", "inner bubble", "window bubble",
                                 "root bubble"));

  // Outside "inner" its listeners stay silent; the window's hear everything.
  h.mouse_up({10, 10});
  v.log.clear();
  h.mouse_down({150, 150});
  EXPECT_THAT(v.log, ElementsAre("root capture", "window capture", "window bubble", "root bubble"));
}

TEST(Dispatch, AStopInCaptureHidesTheEventFromEveryoneAfter) {
  testing::Harness h{200, 200};
  PhaseLog v;
  v.stop_in_root_capture = true;
  h.draw([&](Window&) { return v.render(); });
  h.click({10, 10});
  EXPECT_THAT(v.log, ElementsAre("root capture"));  // nor a click, which "inner" hears in the bubble phase
}

TEST(Dispatch, ButtonFiltersPickTheirButton) {
  testing::Harness h{200, 200};
  PhaseLog v;
  h.draw([&](Window&) { return v.render(); });
  h.right_down({10, 10});
  EXPECT_THAT(v.log, ElementsAre("root capture", "window capture", "inner capture", "inner right", "window bubble"));
}

TEST(Dispatch, WindowListenersLastOneFrame) {
  testing::Harness h{200, 200};
  int heard = 0;
  bool registering = true;
  auto view = [&](Window& w) {
    if (registering)
      w.on_mouse_event(std::function<void(const MouseMoveEvent&, DispatchPhase, Window&)>(
          [&](const MouseMoveEvent&, DispatchPhase p, Window&) { heard += p == DispatchPhase::bubble; }));
    return div().size_full();
  };
  h.draw(view);
  h.move({5, 5});
  EXPECT_EQ(heard, 1);
  registering = false;
  h.draw(view);
  h.move({6, 6});
  EXPECT_EQ(heard, 1);
}

// A list with hover and wheel listeners under a full-window layer.
struct Layered {
  bool occlude = true;
  std::vector<std::string> log;
  ScrollHandle list_scroll;

  Element render() {
    Element list = div().id("list").size_full().flex_col().overflow_y_scroll().track_scroll(list_scroll);
    list.on_hover([this](bool in, Window&) { log.push_back(in ? "list enter" : "list leave"); })
        .on_scroll_wheel([this](const ScrollWheelEvent&, Window&) { log.push_back("list wheel"); })
        .child(div().h(px(1000)).w(px(10)).flex_none());
    Element layer = div().id("layer").absolute().left(px(0)).top(px(0)).size_full();
    layer.occlude(occlude).on_scroll_wheel([this](const ScrollWheelEvent&, Window&) { log.push_back("layer wheel"); });
    return div().id("root").size_full().child(std::move(list)).child(std::move(layer));
  }
};

TEST(Dispatch, AnOccludingLayerBlocksHoverAndWheelBelowIt) {
  struct Case {
    bool occlude;
    std::vector<std::string> log;
    float list_offset;
    bool list_hovered;
  };
  for (const Case& c :
       {Case{true, {"layer wheel"}, 0, false}, Case{false, {"list enter", "layer wheel", "list wheel"}, -20, true}}) {
    SCOPED_TRACE(c.occlude ? "occluding" : "see-through");
    testing::Harness h{200, 200};
    Layered v;
    v.occlude = c.occlude;
    h.draw([&](Window&) { return v.render(); });
    h.move({50, 50});
    h.wheel(1);
    EXPECT_EQ(v.log, c.log);
    EXPECT_EQ(v.list_scroll.offset().y, c.list_offset);
    EXPECT_EQ(h.window().is_hovered({"list", std::nullopt}), c.list_hovered);
    EXPECT_TRUE(h.window().is_hovered({"layer", std::nullopt}));
  }
}

TEST(Dispatch, HoverEntersAndLeaves) {
  testing::Harness h{200, 200};
  Layered v;
  v.occlude = false;
  auto view = [&](Window&) {
    Element root = v.render();
    return root;
  };
  h.draw(view);
  h.move({50, 50});
  h.move({60, 60});  // still inside: no second enter
  h.move({-5, -5});
  EXPECT_THAT(v.log, ElementsAre("list enter", "list leave"));
}

TEST(Dispatch, PressOutsideFiresOnlyOutside) {
  testing::Harness h{200, 200};
  std::vector<Point> outside;
  h.draw([&](Window&) {
    return div().size_full().child(div().id("panel").w(px(50)).h(px(50)).on_mouse_down_out(
        [&](const MouseDownEvent& e, Window&) { outside.push_back(e.position); }));
  });
  h.click({10, 10});
  EXPECT_THAT(outside, IsEmpty());
  h.right_down({120, 30});
  EXPECT_THAT(outside, ElementsAre(Point{120, 30}));
}

TEST(Dispatch, AClickCarriesItsCountAndPressPosition) {
  testing::Harness h{200, 200};
  std::vector<std::pair<int, Point>> clicks;
  h.draw([&](Window&) {
    return div().size_full().child(div().id("target").w(px(100)).h(px(100)).on_click(
        [&](const ClickEvent& e, Window&) { clicks.emplace_back(e.click_count(), e.press_position()); }));
  });
  h.mouse_down({10, 10});
  h.mouse_up({40, 12});  // released elsewhere on the same element
  h.click({11, 11});     // at once and close by: a double click
  h.click({12, 12});     // and a triple one
  h.advance(std::chrono::milliseconds(600));
  h.click({12, 12});  // too late
  h.click({60, 60});  // too far
  ASSERT_EQ(clicks.size(), 5u);
  EXPECT_EQ(clicks[0], std::make_pair(1, Point{10, 10}));
  EXPECT_EQ(clicks[1].first, 2);
  EXPECT_EQ(clicks[2].first, 3);
  EXPECT_EQ(clicks[3].first, 1);
  EXPECT_EQ(clicks[4].first, 1);

  // Released outside the element: no click.
  h.mouse_down({10, 10});
  h.mouse_up({150, 150});
  EXPECT_EQ(clicks.size(), 5u);
}

TEST(Dispatch, SyntheticWheelAndMoveReachTheSameListeners) {
  testing::Harness h{200, 200};
  Layered v;
  v.occlude = false;
  h.draw([&](Window&) { return v.render(); });
  h.window().dispatch(MouseMoveEvent{{30, 30}, std::nullopt, {}});
  h.window().dispatch(ScrollWheelEvent{{30, 30}, ScrollDelta::pixels({0, -35}), {}});
  EXPECT_THAT(v.log, ElementsAre("list enter", "layer wheel", "list wheel"));
  EXPECT_EQ(v.list_scroll.offset().y, -35);
}

TEST(Dispatch, FilesDropOnTheElementUnderThePointer) {
  testing::Harness h{200, 200};
  std::vector<std::filesystem::path> got;
  h.draw([&](Window&) {
    return div().size_full().child(
        div().id("zone").w(px(50)).h(px(50)).on_drop([&](const FileDropEvent& e, Window&) { got = e.paths; }));
  });
  h.drop({100, 100}, {"/tmp/elsewhere.zip"});
  EXPECT_THAT(got, IsEmpty());
  h.drop({10, 10}, {"/tmp/a.mrpack", "/tmp/b.zip"});
  EXPECT_THAT(got, ElementsAre("/tmp/a.mrpack", "/tmp/b.zip"));
}

TEST(WindowState, ControlAreasFollowTheTopmostElement) {
  testing::Harness h{300, 100};
  bool dialog = false;
  auto view = [&](Window&) {
    Element root = div().size_full().child(
        div()
            .flex_row()
            .h(px(32))
            .child(div().id("drag").flex_1().h(px(32)).window_control_area(WindowControlArea::drag))
            .child(div().id("close").w(px(30)).h(px(32)).window_control_area(WindowControlArea::close)));
    // A layer over the whole window, the title bar too.
    if (dialog) root.child(div().absolute().left(px(0)).top(px(0)).size_full().occlude());
    return root;
  };
  h.draw(view);
  EXPECT_EQ(h.window().control_area_at({10, 10}), WindowControlArea::drag);
  EXPECT_EQ(h.window().control_area_at({280, 10}), WindowControlArea::close);
  EXPECT_EQ(h.window().control_area_at({10, 60}), std::nullopt);
  dialog = true;
  h.draw(view);
  EXPECT_EQ(h.window().control_area_at({10, 10}), std::nullopt);
}

TEST(WindowState, ActivationIsToldAndRedraws) {
  testing::Harness h{100, 100};
  std::vector<bool> told;
  h.draw([](Window&) { return div().size_full(); });
  h.window().observe_activation([&](bool active, Window&) { told.push_back(active); });
  h.window().set_platform_state(false, true);
  EXPECT_TRUE(h.window().frame_requested());
  h.window().set_platform_state(true, true);  // maximised only: no activation notice
  EXPECT_TRUE(h.window().is_maximized());
  h.window().set_platform_state(true, false);
  EXPECT_THAT(told, ElementsAre(true, false));
}

}  // namespace
}  // namespace corvane::ui
