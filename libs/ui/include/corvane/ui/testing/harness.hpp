#pragma once

#include <corvane/base/clock.hpp>
#include <corvane/ui/window.hpp>

#include <chrono>
#include <string_view>

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace corvane::ui {
// Readable bounds in test failures.
inline void PrintTo(const Bounds& b, std::ostream* os) {
  *os << "{" << b.origin.x << ", " << b.origin.y << ", " << b.size.width << " x " << b.size.height << "}";
}
}  // namespace corvane::ui

namespace corvane::ui::testing {

struct GoldenResult {
  bool ok = false;
  std::string message;
};

// Builds a view's tree, lays it out and renders it offscreen (raster, no display server), for
// page tests: find elements by id, read their computed style, bounds, children and texts, and
// compare a rendering with a golden picture.
class Harness {
 public:
  Harness(float width, float height, float scale = 1);
  ~Harness();

  Window& window() { return *window_; }
  TextSystem& text_system();

  // Draws a frame; the scripted input below draws again with the same render when the window
  // asks for a frame.
  void draw(const std::function<Element(Window&)>& render) {
    render_ = render;
    window_->draw(render_);
  }
  void draw(View& view) {
    draw([&view](Window& w) { return view.render(w); });
  }
  // Two frames, for values that lag one frame (layout probes).
  void draw_twice(const std::function<Element(Window&)>& render) {
    draw(render);
    draw(render);
  }

  // The element with this id; a missing one throws std::out_of_range naming it.
  const Node& find(const ElementId& id) const;
  const Node& find(const std::string& name) const { return find(ElementId{name, std::nullopt}); }
  const Node& find(const std::string& name, std::int64_t index) const { return find(ElementId{name, index}); }
  bool contains(const std::string& name) const { return window_->find(ElementId{name, std::nullopt}).has_value(); }
  std::vector<const Node*> children(const Node& node) const;
  // The texts under a node (all of them for none), in tree order.
  std::vector<std::string> texts(const Node* under = nullptr) const;

  // Scripted input, as the platform would send it. Time stands still unless advanced, so two
  // clicks in a row are a double click.
  void move(Point to);
  void click(Point at, MouseButton button = MouseButton::left);
  void mouse_down(Point at, MouseButton button = MouseButton::left);
  void mouse_up(Point at, MouseButton button = MouseButton::left);
  void right_down(Point at) { mouse_down(at, MouseButton::right); }
  // A stroke as bindings write it ("ctrl-k", "shift-tab", "escape", "a").
  void key(std::string_view stroke);
  // Each character a key down that types it.
  void type(std::string_view text);
  // Lines towards the end of the content (negative: towards the start), where the pointer is or
  // at a given place.
  void wheel(float lines, std::optional<Point> at = std::nullopt);
  void drop(Point at, std::vector<std::filesystem::path> paths);
  // Moves the clock in frame steps, running timers and drawing the frames the window asks for.
  void advance(Clock::Duration by);
  // Waits for the background pool, then runs what it posted.
  void run_until_parked();
  ManualClock& clock() { return clock_; }

  // The semantic tree of the last frame as text, under a window named "Corvane Launcher".
  std::string semantic_dump() const { return ui::semantic_dump(semantic_tree(*window_, "Corvane Launcher")); }

  // Paints the frame into a picture of width × scale by height × scale pixels (RGBA bytes).
  std::vector<std::uint8_t> render_rgba(int* width = nullptr, int* height = nullptr);
  void render_png(const std::filesystem::path& file);
  // The same frame of render through the OpenGL back end (an offscreen framebuffer); none when
  // no OpenGL context can be made.
  std::optional<std::vector<std::uint8_t>> render_rgba_opengl(const std::function<Element(Window&)>& render);
  // Paints the frame into the harness's own picture and keeps nothing (benchmarks).
  void paint_frame();
  // Compares with a golden PNG: a pixel differs when a channel is off by more than
  // channel_tolerance; at most max_share of the pixels may differ. CORVANE_UPDATE_GOLDENS=1
  // writes the golden instead. A failed comparison leaves the rendering beside the golden
  // (name ending ".actual.png").
  GoldenResult compare_golden(const std::filesystem::path& golden, int channel_tolerance = 24,
                              double max_share = 0.003);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  void before_input();
  void after_input();

  ManualClock clock_;
  ScopedClock clock_in_place_{clock_};
  std::unique_ptr<Window> window_;
  std::function<Element(Window&)> render_;
  float width_, height_, scale_;
};

}  // namespace corvane::ui::testing
