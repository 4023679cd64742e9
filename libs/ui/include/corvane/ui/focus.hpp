#pragma once

#include <cstdint>
#include <memory>

namespace corvane::ui {

// Names something that can hold keyboard focus; an element that tracks the handle receives the
// key events while it is focused. Copies share one identity.
class FocusHandle {
 public:
  FocusHandle();

  // Tab stops are visited by tab index, then in tree order.
  FocusHandle& tab_index(int index) {
    state_->tab_index = index;
    return *this;
  }
  FocusHandle& tab_stop(bool on) {
    state_->tab_stop = on;
    return *this;
  }
  int tab_index() const { return state_->tab_index; }
  bool is_tab_stop() const { return state_->tab_stop; }
  std::uint64_t id() const { return state_->id; }
  friend bool operator==(const FocusHandle& a, const FocusHandle& b) { return a.state_ == b.state_; }

 private:
  struct State {
    std::uint64_t id = 0;
    int tab_index = 0;
    bool tab_stop = false;
  };
  std::shared_ptr<State> state_;
};

}  // namespace corvane::ui
