// Scroll handles, and what moves with time: animations, frames, timers, entities, the pool.
#include <corvane/ui/animation.hpp>
#include <corvane/ui/testing/harness.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

namespace corvane::ui {
namespace {

using ::testing::ElementsAre;
using namespace std::chrono_literals;

// A 100 × 100 area over a 300 × 500 grid of content, scrolling both ways.
struct Area {
  ScrollHandle handle;
  float content_height = 500;
  std::vector<Bounds> prepainted;
  Element render() {
    return div().size_full().child(div()
                                       .id("area")
                                       .w(px(100))
                                       .h(px(100))
                                       .flex_col()
                                       .overflow_x_scroll()
                                       .overflow_y_scroll()
                                       .track_scroll(handle)
                                       .on_children_prepainted([this](std::span<const Bounds> kids, Window&) {
                                         prepainted.assign(kids.begin(), kids.end());
                                       })
                                       .child(div().id("content").w(px(300)).h(px(content_height)).flex_none()));
  }
};

TEST(Scroll, HandlesScrollBothAxesWithinTheirRange) {
  testing::Harness h{400, 400};
  Area v;
  h.draw([&](Window&) { return v.render(); });
  EXPECT_EQ(v.handle.max_offset(), (Size{200, 400}));
  EXPECT_EQ(v.handle.bounds(), (Bounds{{0, 0}, {100, 100}}));

  h.wheel(3, Point{50, 50});
  EXPECT_EQ(v.handle.offset(), (Point{0, -60}));
  EXPECT_EQ(h.find("content").bounds.origin, (Point{0, -60}));
  ASSERT_EQ(v.prepainted.size(), 1u);
  EXPECT_EQ(v.prepainted[0].origin, (Point{0, -60}));

  // Sideways, as a touchpad sends it in pixels; past the end it stops at the end.
  h.window().dispatch(ScrollWheelEvent{{50, 50}, ScrollDelta::pixels({-500, 0}), {}});
  EXPECT_EQ(v.handle.offset(), (Point{-200, -60}));
  h.wheel(-10);  // back past the start
  EXPECT_EQ(v.handle.offset(), (Point{-200, 0}));

  // Set offsets are held to the range of the layout.
  v.handle.set_offset({-50, -1000});
  h.draw([&](Window&) { return v.render(); });
  EXPECT_EQ(v.handle.offset(), (Point{-50, -400}));
  EXPECT_EQ(h.find("content").bounds.origin, (Point{-50, -400}));
}

TEST(Scroll, ScrollToBottomMeetsTheContentOfItsFrame) {
  testing::Harness h{400, 400};
  Area v;
  h.draw([&](Window&) { return v.render(); });
  // The content grows in the same frame that asks for the end.
  v.content_height = 900;
  v.handle.scroll_to_bottom();
  h.draw([&](Window&) { return v.render(); });
  EXPECT_EQ(v.handle.offset().y, -800);
  EXPECT_EQ(h.find("content").bounds.bottom(), 100);
}

TEST(Scroll, ContentScrollsBeforeItsOwnBubbleListenersRun) {
  // An inner area reports whether the wheel moved it, as a wheel probe does.
  testing::Harness h{400, 400};
  Area v;
  std::vector<float> seen;
  auto view = [&](Window&) {
    Element e = v.render();
    return div()
        .size_full()
        .capture_scroll_wheel([&](const ScrollWheelEvent&, Window&) { seen.push_back(v.handle.offset().y); })
        .on_scroll_wheel([&](const ScrollWheelEvent&, Window&) { seen.push_back(v.handle.offset().y); })
        .child(std::move(e));
  };
  h.draw(view);
  h.wheel(1, Point{50, 50});
  EXPECT_THAT(seen, ElementsAre(0.f, -20.f));
}

TEST(Animation, ProgressFollowsTheClockAndRestartsWithANewId) {
  testing::Harness h{200, 200};
  std::int64_t generation = 1;
  std::vector<float> seen;
  auto view = [&](Window&) {
    return div().size_full().child(with_animation(ElementId{"x", generation}, div().id("box").h(px(10)),
                                                  Animation{100ms, [](float t) { return t * t; }},
                                                  [&](Element e, float p) {
                                                    seen.push_back(p);
                                                    return std::move(e).w(px(100 * p));
                                                  }));
  };
  h.draw(view);
  EXPECT_EQ(h.find("box").bounds.size.width, 0);
  EXPECT_TRUE(h.window().frame_requested());

  h.advance(50ms);  // frames are drawn on the way, eased
  EXPECT_NEAR(h.find("box").bounds.size.width, 25, 1);
  h.advance(200ms);
  EXPECT_EQ(h.find("box").bounds.size.width, 100);
  EXPECT_FALSE(h.window().frame_requested());  // at rest: no more frames asked for

  // The same id keeps its end state.
  h.draw(view);
  EXPECT_EQ(h.find("box").bounds.size.width, 100);

  // A new id starts again from the beginning.
  generation = 2;
  h.draw(view);
  EXPECT_EQ(h.find("box").bounds.size.width, 0);
  h.advance(100ms);
  EXPECT_EQ(h.find("box").bounds.size.width, 100);

  // Going back to an id that left the frame starts it again too.
  generation = 1;
  h.draw(view);
  EXPECT_EQ(h.find("box").bounds.size.width, 0);
}

TEST(Animation, ReducedMotionShowsTheEndAtOnce) {
  testing::Harness h{200, 200};
  h.window().set_reduced_motion(true);
  h.draw([&](Window&) {
    return div().size_full().child(with_animation(ElementId{"fade", std::nullopt}, div().id("box").h(px(10)),
                                                  Animation{300ms},
                                                  [](Element e, float p) { return std::move(e).w(px(100 * p)); }));
  });
  EXPECT_EQ(h.find("box").bounds.size.width, 100);
  EXPECT_FALSE(h.window().frame_requested());
}

TEST(Frames, ANextFrameCallbackRunsOnce) {
  testing::Harness h{100, 100};
  int runs = 0;
  auto view = [](Window&) { return div().size_full(); };
  h.draw(view);
  h.window().on_next_frame([&](Window&) { ++runs; });
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(h.window().frame_requested());
  h.draw(view);
  h.draw(view);
  EXPECT_EQ(runs, 1);
}

TEST(Frames, TimersRunWhenTheirTimeComesUnlessCancelled) {
  testing::Harness h{100, 100};
  std::vector<std::string> fired;
  h.draw([](Window&) { return div().size_full(); });
  auto& ex = h.window().executor();
  ex.timer(300ms, [&] { fired.push_back("late"); });
  ex.timer(100ms, [&] { fired.push_back("early"); });
  auto cancelled = ex.timer(200ms, [&] { fired.push_back("cancelled"); });
  ex.cancel(cancelled);
  h.advance(99ms);
  EXPECT_TRUE(fired.empty());
  h.advance(300ms);
  EXPECT_THAT(fired, ElementsAre("early", "late"));
  EXPECT_FALSE(ex.next_deadline().has_value());
}

TEST(Entities, NotifyRedrawsAndWeakHandlesOutliveNothing) {
  testing::Harness h{100, 100};
  std::optional<Entity<int>> count(Entity<int>(0));
  h.draw([](Window&) { return div().size_full(); });
  h.window().observe(*count);
  count->update([](int& n) { ++n; });
  EXPECT_TRUE(h.window().frame_requested());
  EXPECT_EQ(count->get(), 1);

  WeakEntity<int> weak = count->downgrade();
  ASSERT_TRUE(weak.upgrade().has_value());
  EXPECT_EQ(weak.upgrade()->get(), 1);
  count.reset();
  EXPECT_FALSE(weak.upgrade().has_value());
}

TEST(Executors, BackgroundWorkHandsItsResultToTheUiThread) {
  testing::Harness h{100, 100};
  Entity<std::string> status(std::string("idle"));
  h.draw([](Window&) { return div().size_full(); });
  std::atomic<bool> ran_in_pool{false};
  auto* window = &h.window();
  auto ui_thread = std::this_thread::get_id();
  WeakEntity<std::string> weak = status.downgrade();
  background_executor().spawn([&, window, weak, ui_thread] {
    ran_in_pool = std::this_thread::get_id() != ui_thread;
    window->executor().post([weak] {
      if (auto s = weak.upgrade()) s->update([](std::string& v) { v = "done"; });
    });
  });
  h.run_until_parked();
  EXPECT_TRUE(ran_in_pool);
  EXPECT_EQ(status.get(), "done");
}

}  // namespace
}  // namespace corvane::ui
