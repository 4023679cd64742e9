#pragma once

#include <corvane/ui/geometry.hpp>

#include <memory>
#include <vector>

namespace corvane::ui {

// Shared with an element that tracks it: the window writes the element's bounds and how far it
// can scroll after each layout, and reads the offset at the next build. Offsets run from 0 down
// to −max on each axis. Copies share one state.
class ScrollHandle {
 public:
  ScrollHandle() : state_(std::make_shared<State>()) {}

  Point offset() const { return state_->offset; }
  // Clamped to the range of the last layout.
  void set_offset(Point offset);
  Size max_offset() const { return state_->max; }
  // The element's border box in the last layout.
  Bounds bounds() const { return state_->bounds; }
  // The children's bounds in the last layout.
  const std::vector<Bounds>& child_bounds() const { return state_->children; }
  // Moves to the end of the vertical range at the next layout, with the content as it is then.
  void scroll_to_bottom() { state_->to_bottom = true; }

  friend bool operator==(const ScrollHandle& a, const ScrollHandle& b) { return a.state_ == b.state_; }

 private:
  friend class Window;
  struct State {
    Point offset;
    Size max;
    Bounds bounds;
    std::vector<Bounds> children;
    bool to_bottom = false;
    bool laid_out = false;
  };
  std::shared_ptr<State> state_;
};

}  // namespace corvane::ui
