// Input dispatch of the window: pointer events along the paint order, key events along the
// focused path, actions, focus moves and hover tracking.
#include <corvane/ui/window.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace corvane::ui {
namespace {

enum ListenerKind : int { down_kind, up_kind, move_kind, wheel_kind };

template <class E>
bool button_matches(const E& e, const std::optional<MouseButton>& want) {
  if constexpr (requires { e.button; })
    return !want || *want == e.button;
  else
    return true;
}

}  // namespace

FocusHandle::FocusHandle() : state_(std::make_shared<State>()) {
  static std::atomic<std::uint64_t> next{1};
  state_->id = next.fetch_add(1, std::memory_order_relaxed);
}

void ScrollHandle::set_offset(Point offset) {
  if (state_->laid_out) {
    offset.x = std::clamp(offset.x, -state_->max.width, 0.f);
    offset.y = std::clamp(offset.y, -state_->max.height, 0.f);
  }
  state_->offset = offset;
}

void Window::register_window_listener(int kind, std::shared_ptr<void> fn) {
  window_listeners_.push_back({kind, current_order_, std::move(fn)});
}

void Window::on_mouse_event(std::function<void(const MouseDownEvent&, DispatchPhase, Window&)> f) {
  register_window_listener(down_kind, std::make_shared<decltype(f)>(std::move(f)));
}
void Window::on_mouse_event(std::function<void(const MouseUpEvent&, DispatchPhase, Window&)> f) {
  register_window_listener(up_kind, std::make_shared<decltype(f)>(std::move(f)));
}
void Window::on_mouse_event(std::function<void(const MouseMoveEvent&, DispatchPhase, Window&)> f) {
  register_window_listener(move_kind, std::make_shared<decltype(f)>(std::move(f)));
}
void Window::on_mouse_event(std::function<void(const ScrollWheelEvent&, DispatchPhase, Window&)> f) {
  register_window_listener(wheel_kind, std::make_shared<decltype(f)>(std::move(f)));
}

// Runs the window listeners of kind K and, per element, own(node, phase, hovered) in the
// capture phase front to back and then in the bubble phase back to front.
template <class E, class Own>
void Window::dispatch_pointer(const E& e, Own own) {
  constexpr int kind = std::is_same_v<E, MouseDownEvent>   ? down_kind
                       : std::is_same_v<E, MouseUpEvent>   ? up_kind
                       : std::is_same_v<E, MouseMoveEvent> ? move_kind
                                                           : wheel_kind;
  using WindowFn = std::function<void(const E&, DispatchPhase, Window&)>;
  propagate_ = true;
  default_prevented_ = false;
  auto hovered = hovered_nodes(e.position);
  struct Step {
    int order;
    int tie;
    int node;
    std::shared_ptr<void> fn;
  };
  std::vector<Step> steps;
  for (int i : order_) steps.push_back({nodes_[std::size_t(i)].order, 0, i, nullptr});
  int tie = 1;
  for (const auto& l : window_listeners_)
    if (l.kind == kind) steps.push_back({l.order, tie++, -1, l.fn});
  std::stable_sort(steps.begin(), steps.end(),
                   [](const Step& a, const Step& b) { return a.order != b.order ? a.order < b.order : a.tie < b.tie; });
  auto run = [&](const Step& s, DispatchPhase phase) {
    if (s.node < 0)
      (*static_cast<WindowFn*>(s.fn.get()))(e, phase, *this);
    else if (nodes_[std::size_t(s.node)].visible)
      own(s.node, phase, bool(hovered[std::size_t(s.node)]));
  };
  for (const Step& s : steps) {
    run(s, DispatchPhase::capture);
    if (!propagate_) return;
  }
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    run(*it, DispatchPhase::bubble);
    if (!propagate_) return;
  }
}

template <class E>
static void run_entries(const std::vector<Interactivity::Entry<E>>& entries, const E& e, DispatchPhase phase,
                        Window& w) {
  auto copy = entries;
  for (const auto& entry : copy)
    if (entry.phase == phase && button_matches(e, entry.button) && w.propagating()) entry.fn(e, w);
}

void Window::dispatch(const MouseDownEvent& event) {
  MouseDownEvent e = event;
  Clock::Instant now = clock().now();
  // Presses close in time and place count up.
  if (last_down_ && last_down_->button == e.button && now - last_down_at_ <= double_click_interval &&
      std::abs(last_down_->position.x - e.position.x) <= double_click_distance &&
      std::abs(last_down_->position.y - e.position.y) <= double_click_distance)
    e.click_count = last_down_->click_count + 1;
  else
    e.click_count = 1;
  last_down_ = e;
  last_down_at_ = now;
  modifiers_ = e.modifiers;
  mouse_ = e.position;
  pressed_button_ = e.button;
  pending_clicks_.clear();
  pressed_.reset();
  if (auto hit = hit_test(e.position)) pressed_ = hit->key();
  refresh();
  dispatch_pointer(e, [&](int i, DispatchPhase phase, bool hovered) {
    const Node& n = nodes_[std::size_t(i)];
    const Interactivity& ia = n.element->ia_;
    if (phase == DispatchPhase::capture) {
      if (hovered) run_entries(ia.mouse_down, e, phase, *this);
      if (!n.bounds.contains(e.position))
        for (auto f : ia.mouse_down_out)
          if (propagate_) f(e, *this);
      return;
    }
    if (!hovered) return;
    if (!ia.click.empty() && n.element->id_ && e.button == MouseButton::left)
      pending_clicks_[n.element->id_->key()] = e;
    run_entries(ia.mouse_down, e, phase, *this);
    // A press focuses the innermost focusable element under it.
    if (ia.focus && e.button == MouseButton::left && propagate_ && !default_prevented_) {
      focus(*ia.focus);
      default_prevented_ = true;
    }
  });
}

void Window::dispatch(const MouseUpEvent& event) {
  MouseUpEvent e = event;
  if (last_down_ && last_down_->button == e.button) e.click_count = last_down_->click_count;
  modifiers_ = e.modifiers;
  mouse_ = e.position;
  pressed_button_.reset();
  pressed_.reset();
  refresh();
  auto pending = std::exchange(pending_clicks_, {});
  dispatch_pointer(e, [&](int i, DispatchPhase phase, bool hovered) {
    const Node& n = nodes_[std::size_t(i)];
    const Interactivity& ia = n.element->ia_;
    if (!hovered) return;
    run_entries(ia.mouse_up, e, phase, *this);
    if (phase != DispatchPhase::bubble || e.button != MouseButton::left || ia.click.empty() || !n.element->id_) return;
    auto down = pending.find(n.element->id_->key());
    if (down == pending.end()) return;
    ClickEvent click{down->second, e};
    auto listeners = ia.click;
    for (auto& f : listeners)
      if (propagate_) f(click, *this);
  });
}

void Window::update_hover(Point p) {
  mouse_ = p;
  auto before = hovered_;
  auto before_groups = hovered_groups_;
  resolve_hover();
  if (hovered_ != before || hovered_groups_ != before_groups) refresh();
  auto hovered = hovered_nodes(p);
  std::set<std::string> now;
  std::vector<std::pair<std::function<void(bool, Window&)>, bool>> calls;
  int tip = -1;
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    const Element& el = *nodes_[i].element;
    if (!el.id_ || !nodes_[i].visible) continue;
    if (el.ia_.hover && hovered[i]) {
      now.insert(el.id_->key());
      if (!hover_listened_.contains(el.id_->key())) calls.emplace_back(el.ia_.hover, true);
    }
    if (el.ia_.tooltip && hovered[i] && (tip < 0 || nodes_[i].order > nodes_[std::size_t(tip)].order)) tip = int(i);
  }
  for (const std::string& key : hover_listened_) {
    if (now.contains(key)) continue;
    for (const Node& n : nodes_)
      if (n.element->ia_.hover && n.element->id_ && n.element->id_->key() == key) {
        calls.emplace_back(n.element->ia_.hover, false);
        break;
      }
  }
  hover_listened_ = std::move(now);
  // Tooltips: a new owner starts the delay again; leaving hides at once.
  std::optional<std::string> owner;
  if (tip >= 0) owner = nodes_[std::size_t(tip)].element->id_->key();
  if (owner != tooltip_owner_) {
    if (tooltip_shown_) refresh();
    if (tooltip_timer_) executor_.cancel(*tooltip_timer_);
    tooltip_timer_.reset();
    tooltip_shown_ = false;
    tooltip_owner_ = owner;
    tooltip_owner_id_.reset();
    if (owner) {
      tooltip_owner_id_ = nodes_[std::size_t(tip)].element->id_;
      tooltip_since_ = clock().now();
      tooltip_timer_ = executor_.timer(tooltip_delay, [this] {
        tooltip_timer_.reset();
        refresh();
      });
    }
  }
  for (auto& [f, in] : calls) f(in, *this);
}

void Window::dispatch(const MouseMoveEvent& e) {
  modifiers_ = e.modifiers;
  update_hover(e.position);
  dispatch_pointer(e, [&](int i, DispatchPhase phase, bool hovered) {
    if (hovered) run_entries(nodes_[std::size_t(i)].element->ia_.mouse_move, e, phase, *this);
  });
}

void Window::dispatch(const ScrollWheelEvent& e) {
  modifiers_ = e.modifiers;
  Point delta = e.delta.pixel_delta(wheel_line_height);
  dispatch_pointer(e, [&](int i, DispatchPhase phase, bool hovered) {
    if (!hovered) return;
    Node& n = nodes_[std::size_t(i)];
    const Interactivity& ia = n.element->ia_;
    if (phase == DispatchPhase::bubble && (ia.scroll || n.element->id_)) {
      bool sx = n.style.overflow_x == Overflow::scroll, sy = n.style.overflow_y == Overflow::scroll;
      if (sx || sy) {
        // The content scrolls first, so its own bubble listeners see the new offset.
        Size max = max_scroll_of(n);
        Point was = ia.scroll ? ia.scroll->offset() : n.scroll_offset;
        Point to = was;
        if (sx) to.x = std::clamp(was.x + (sy || delta.x != 0 ? delta.x : delta.y), -max.width, 0.f);
        if (sy) to.y = std::clamp(was.y + delta.y, -max.height, 0.f);
        if (to != was) {
          if (ia.scroll)
            ia.scroll->state_->offset = to;
          else
            scroll_[n.element->id_->key()] = to;
          refresh();
        }
      }
    }
    run_entries(ia.wheel, e, phase, *this);
  });
}

std::vector<int> Window::focus_path() const {
  std::vector<int> path;
  if (nodes_.empty()) return path;
  int at = 0;
  if (focused_handle_)
    for (std::size_t i = 0; i < nodes_.size(); ++i)
      if (nodes_[i].visible && nodes_[i].element->ia_.focus && nodes_[i].element->ia_.focus->id() == *focused_handle_) {
        at = int(i);
        break;
      }
  for (int i = at; i >= 0; i = nodes_[std::size_t(i)].parent) path.push_back(i);
  std::reverse(path.begin(), path.end());
  return path;
}

namespace {

template <class E>
void dispatch_key(Window& w, const std::vector<Node>& nodes, const std::vector<int>& path, const E& e,
                  std::vector<Interactivity::Entry<E>> Interactivity::*member) {
  for (int i : path) {
    run_entries(nodes[std::size_t(i)].element->interactivity().*member, e, DispatchPhase::capture, w);
    if (!w.propagating()) return;
  }
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    run_entries(nodes[std::size_t(*it)].element->interactivity().*member, e, DispatchPhase::bubble, w);
    if (!w.propagating()) return;
  }
}

}  // namespace

bool Window::holds_focus() const {
  if (!focused_handle_) return false;
  for (const Node& n : nodes_)
    if (n.visible && n.element->ia_.focus && n.element->ia_.focus->id() == *focused_handle_) return true;
  return false;
}

void Window::dispatch(const KeyDownEvent& e) {
  modifiers_ = e.keystroke.modifiers;
  // Focus on an element that left the frame holds nothing either.
  if (root_focus_ && !holds_focus()) focused_handle_ = root_focus_->id();
  propagate_ = true;
  auto path = focus_path();
  dispatch_key(*this, nodes_, path, e, &Interactivity::key_down);
  if (!propagate_) return;
  auto bindings = bindings_;
  for (const KeyBinding& b : bindings)
    if (e.keystroke.matches(b.keystroke) && dispatch_action(b.action)) return;
}

void Window::dispatch(const KeyUpEvent& e) {
  modifiers_ = e.keystroke.modifiers;
  propagate_ = true;
  dispatch_key(*this, nodes_, focus_path(), e, &Interactivity::key_up);
}

void Window::dispatch_text_input(const std::string& text) {
  if (root_focus_ && !holds_focus()) focused_handle_ = root_focus_->id();
  propagate_ = true;
  auto path = focus_path();
  for (auto it = path.rbegin(); it != path.rend() && propagate_; ++it) {
    auto listeners = nodes_[std::size_t(*it)].element->ia_.text_input;
    for (auto& f : listeners)
      if (propagate_) f(text, *this);
  }
}

void Window::dispatch(const FileDropEvent& e) {
  propagate_ = true;
  auto hovered = hovered_nodes(e.position);
  for (auto it = order_.rbegin(); it != order_.rend() && propagate_; ++it) {
    const Node& n = nodes_[std::size_t(*it)];
    if (hovered[std::size_t(*it)] && n.element->ia_.drop) {
      auto f = n.element->ia_.drop;
      f(e, *this);
    }
  }
}

void Window::bind_keys(std::vector<KeyBinding> bindings) {
  for (auto& b : bindings) bindings_.push_back(std::move(b));
}

void Window::on_action(std::string name, std::function<void(Window&)> f) { actions_[std::move(name)] = std::move(f); }

bool Window::dispatch_action(const std::string& name) {
  auto path = focus_path();
  for (auto it = path.rbegin(); it != path.rend(); ++it)
    for (const auto& [action, f] : nodes_[std::size_t(*it)].element->ia_.actions)
      if (action == name) {
        auto fn = f;
        fn(*this);
        return true;
      }
  auto found = actions_.find(name);
  if (found == actions_.end()) return false;
  auto fn = found->second;
  fn(*this);
  return true;
}

void Window::mouse_move(Point position) { dispatch(MouseMoveEvent{position, pressed_button_, modifiers_}); }

void Window::mouse_down() { dispatch(MouseDownEvent{MouseButton::left, mouse_.value_or(Point{}), modifiers_, 1}); }

void Window::mouse_up() { dispatch(MouseUpEvent{MouseButton::left, mouse_.value_or(Point{}), modifiers_, 1}); }

std::optional<WindowControlArea> Window::control_area_at(Point p) const {
  auto hovered = hovered_nodes(p);
  std::optional<WindowControlArea> area;
  int best = -1;
  for (std::size_t i = 0; i < nodes_.size(); ++i)
    if (hovered[i] && nodes_[i].element->ia_.control_area && nodes_[i].order > best)
      area = nodes_[i].element->ia_.control_area, best = nodes_[i].order;
  return area;
}

void Window::set_platform_state(bool maximized, bool active) {
  if (maximized != maximized_) refresh();
  maximized_ = maximized;
  if (active == active_) return;
  active_ = active;
  refresh();
  auto observers = activation_observers_;
  for (auto& f : observers) f(active, *this);
}

void Window::focus(const FocusHandle& handle) {
  focused_handle_ = handle.id();
  refresh();
}

void Window::blur() {
  focused_handle_.reset();
  focused_.reset();
  refresh();
}

std::optional<FocusHandle> Window::focused_handle() const {
  if (!focused_handle_) return std::nullopt;
  for (const Node& n : nodes_)
    if (n.element->ia_.focus && n.element->ia_.focus->id() == *focused_handle_) return n.element->ia_.focus;
  if (root_focus_ && root_focus_->id() == *focused_handle_) return root_focus_;
  return std::nullopt;
}

std::optional<ElementId> Window::focused_element() const {
  if (focused_handle_)
    for (const Node& n : nodes_)
      if (n.visible && n.element->ia_.focus && n.element->ia_.focus->id() == *focused_handle_) return n.element->id_;
  return focused_;
}

namespace {

std::vector<FocusHandle> tab_stops(const std::vector<Node>& nodes) {
  std::vector<FocusHandle> stops;
  for (const Node& n : nodes)
    if (n.visible && n.element->interactivity().focus && n.element->interactivity().focus->is_tab_stop())
      stops.push_back(*n.element->interactivity().focus);
  std::stable_sort(stops.begin(), stops.end(),
                   [](const FocusHandle& a, const FocusHandle& b) { return a.tab_index() < b.tab_index(); });
  return stops;
}

}  // namespace

void Window::focus_next() {
  auto stops = tab_stops(nodes_);
  if (stops.empty()) return;
  auto at = std::find_if(stops.begin(), stops.end(), [&](const FocusHandle& h) { return is_focused(h); });
  focus(at == stops.end() || at + 1 == stops.end() ? stops.front() : *(at + 1));
}

void Window::focus_previous() {
  auto stops = tab_stops(nodes_);
  if (stops.empty()) return;
  auto at = std::find_if(stops.begin(), stops.end(), [&](const FocusHandle& h) { return is_focused(h); });
  focus(at == stops.end() || at == stops.begin() ? stops.back() : *(at - 1));
}

}  // namespace corvane::ui
