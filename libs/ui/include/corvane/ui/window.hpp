#pragma once

#include <corvane/base/clock.hpp>
#include <corvane/ui/element.hpp>
#include <corvane/ui/entity.hpp>
#include <corvane/ui/executor.hpp>

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvane::ui {

struct Animation;

// One element of the laid-out frame.
struct Node {
  const Element* element = nullptr;
  int parent = -1;
  std::vector<int> children;
  Style style;         // the element's style with the slots of its current states applied
  TextStyle text;      // inherited text style
  Bounds bounds;       // border box in window coordinates
  float baseline = 0;  // from the top of the border box
  std::shared_ptr<TextLayout> text_layout;
  std::any canvas_state;
  Size content_size;    // extent of the children, for scrolling
  Point scroll_offset;  // how far the content is moved (0 or negative)
  int order = 0;        // place in the paint order, deferred layers last
  Bounds hitbox;        // the bounds inside the clips of the ancestors
  bool hit_testable = true;
  bool visible = true;  // neither it nor an ancestor is display none
};

// How long the pointer rests on an element before its tooltip shows.
inline constexpr Clock::Duration tooltip_delay = std::chrono::milliseconds(500);
// Two presses closer than this in time and space count as one double click.
inline constexpr Clock::Duration double_click_interval = std::chrono::milliseconds(500);
inline constexpr float double_click_distance = 4;
// The height of one wheel line, in logical pixels.
inline constexpr float wheel_line_height = 20;

// The per-window frame machinery: builds a tree every frame, keeps the state that follows
// element ids across frames (hover, pressed, focus, scroll), lays out and paints.
class Window {
 public:
  Window(Size viewport, float scale, TextSystem& text);

  void set_viewport(Size viewport, float scale);
  Size viewport() const { return viewport_; }
  float scale() const { return scale_; }
  float rem_size() const { return rem_size_; }
  TextSystem& text_system() { return text_; }

  // Builds the frame from render, resolves styles for the current states, lays the tree out,
  // runs the after-layout hooks and finds what the pointer is over. When the pointer's target
  // changed the states' slots, the frame is built once more so it shows them.
  void draw(const std::function<Element(Window&)>& render);
  void draw(View& root) {
    draw([&](Window& w) { return root.render(w); });
  }
  void paint(Painter& painter);

  const std::vector<Node>& nodes() const { return nodes_; }
  std::optional<int> find(const ElementId& id) const;

  // Input from the platform (or a test), against the last frame. Pointer events run the
  // listeners in the capture phase in paint order, then in the bubble phase in reverse paint
  // order; an element's own listeners run only while the pointer is over it and no occluding
  // element lies above it there. Dispatching a wheel or move event made up by the caller
  // reaches the same listeners.
  void dispatch(const MouseDownEvent& e);
  void dispatch(const MouseUpEvent& e);
  void dispatch(const MouseMoveEvent& e);
  void dispatch(const ScrollWheelEvent& e);
  // Key events go from the root down to the focused element (capture), then back up (bubble);
  // a stroke nobody stopped then dispatches its bound action.
  void dispatch(const KeyDownEvent& e);
  void dispatch(const KeyUpEvent& e);
  void dispatch(const FileDropEvent& e);
  // Text committed by an input method, for the focused element and its ancestors.
  void dispatch_text_input(const std::string& text);
  // Listeners change state and ask for frames (refresh); they never draw, since the frame they
  // were found in is still being walked.
  // Ends the dispatch of the current event.
  void stop_propagation() { propagate_ = false; }
  bool propagating() const { return propagate_; }

  // Shorthands of the tests of part one: the left button at the pointer's place.
  void mouse_move(Point position);
  void mouse_down();
  void mouse_up();
  std::optional<Point> mouse_position() const { return mouse_; }
  std::optional<MouseButton> pressed_button() const { return pressed_button_; }
  Modifiers modifiers() const { return modifiers_; }

  // Listeners of the whole window for this frame only (registered while rendering, laying out
  // or painting; the next frame starts without them). They see both phases and every event,
  // at the place in the paint order where they were registered.
  void on_mouse_event(std::function<void(const MouseDownEvent&, DispatchPhase, Window&)> f);
  void on_mouse_event(std::function<void(const MouseUpEvent&, DispatchPhase, Window&)> f);
  void on_mouse_event(std::function<void(const MouseMoveEvent&, DispatchPhase, Window&)> f);
  void on_mouse_event(std::function<void(const ScrollWheelEvent&, DispatchPhase, Window&)> f);

  // Keys and actions. A binding's action goes to the handlers of the focused path, innermost
  // first, then to the window's own handler of that name.
  void bind_keys(std::vector<KeyBinding> bindings);
  void on_action(std::string name, std::function<void(Window&)> f);
  // Runs an action as a key would; false when no handler took it.
  bool dispatch_action(const std::string& name);

  // Focus. The root focus takes focus whenever a key arrives and no element of the frame holds
  // it (nothing was focused, or the focused element is gone).
  void focus(std::optional<ElementId> id) { focused_ = std::move(id); }
  void focus(const FocusHandle& handle);
  void blur();
  void set_root_focus(FocusHandle handle) { root_focus_ = std::move(handle); }
  bool is_focused(const FocusHandle& handle) const { return focused_handle_ == handle.id(); }
  std::optional<FocusHandle> focused_handle() const;
  // The id of the element that holds focus in the last frame.
  std::optional<ElementId> focused_element() const;
  // Moves focus along the tab stops of the last frame (by tab index, then tree order), round.
  void focus_next();
  void focus_previous();

  bool is_hovered(const ElementId& id) const { return hovered_.contains(id.key()); }

  // The frameless window's regions: the control area of the topmost element under a point.
  std::optional<WindowControlArea> control_area_at(Point p) const;
  // What the platform reports of the window; a change asks for a frame.
  void set_platform_state(bool maximized, bool active);
  bool is_maximized() const { return maximized_; }
  bool is_active() const { return active_; }
  // Told of every change of the active state, for as long as the window lives.
  void observe_activation(std::function<void(bool, Window&)> f) { activation_observers_.push_back(std::move(f)); }
  // The cursor of the topmost element under the pointer that names one.
  Cursor cursor() const { return cursor_; }
  // Element under a point in the last frame (canvas hitboxes included).
  std::optional<ElementId> hit_test(Point p) const;

  void set_scroll_offset(const ElementId& id, Point offset);
  // How far the element's content can scroll, from its last layout.
  Size max_scroll_offset(const ElementId& id) const;

  void request_animation_frame() { animation_frame_requested_ = true; }
  bool take_animation_frame_request() { return std::exchange(animation_frame_requested_, false); }
  // Asks for a new frame (state changed); the event loop draws when it gets to it.
  void refresh() { refresh_requested_ = true; }
  bool take_refresh_request() { return std::exchange(refresh_requested_, false); }
  bool frame_requested() const { return refresh_requested_ || animation_frame_requested_; }
  // Runs once at the start of the next frame, which it asks for.
  void on_next_frame(std::function<void(Window&)> f);
  // Redraws the window whenever the entity notifies, for as long as the window lives.
  template <class T>
  void observe(const Entity<T>& entity) {
    subscriptions_.push_back(entity.observe([this] { refresh(); }));
  }

  ForegroundExecutor& executor() { return executor_; }
  // Animations show their end state at once.
  void set_reduced_motion(bool on) { reduced_motion_ = on; }
  bool reduced_motion() const { return reduced_motion_; }
  // Eased progress of the animation keyed by id, started at its first frame.
  float animation_progress(const ElementId& id, const Animation& animation);
  // The paint walk: the paint-order place of the element whose canvas paints now.
  void begin_element_paint(int order) { current_order_ = order; }
  // Whether the last frame has been painted (listeners registered while painting exist).
  bool painted() const { return painted_; }
  // The node of the tooltip's box in the last frame, if one is up.
  std::optional<int> tooltip_node() const { return tooltip_root_ >= 0 ? std::optional(tooltip_root_) : std::nullopt; }
  // Whether a tooltip is up, and whose.
  std::optional<ElementId> tooltip_owner() const { return tooltip_shown_ ? tooltip_owner_id_ : std::nullopt; }

  // The back ends' copies of a dropped picture are freed at the next paint.
  void release_image(const ImageRef& image) {
    if (image) released_images_.push_back(image->id());
  }

 private:
  void build(const Element& e, int parent, const TextStyle& inherited);
  void resolve_hover();
  void after_layout();
  Size max_scroll_of(const Node& n) const;
  void compute_order();
  void shift_subtree(int i, Point by);
  std::vector<bool> hovered_nodes(Point p) const;
  void update_hover(Point p);
  std::vector<int> focus_path() const;
  bool holds_focus() const;
  template <class E, class Own>
  void dispatch_pointer(const E& e, Own own);
  void register_window_listener(int kind, std::shared_ptr<void> fn);

  struct WindowListener {
    int kind;
    int order;
    std::shared_ptr<void> fn;
  };

  Size viewport_;
  float scale_;
  float rem_size_ = 16;
  TextSystem& text_;
  std::unique_ptr<Element> root_;
  std::vector<std::unique_ptr<Element>> view_elements_;  // trees that views rendered this frame
  std::vector<Node> nodes_;
  std::optional<Point> mouse_;
  bool mouse_pressed_ = false;
  std::optional<ElementId> focused_;
  std::set<std::string> hovered_;
  std::set<std::string> hovered_groups_;
  std::optional<std::string> pressed_;
  Cursor cursor_ = Cursor::arrow;
  std::unordered_map<std::string, Point> scroll_;
  std::vector<std::pair<Bounds, ElementId>> hitboxes_;
  std::vector<std::uint64_t> released_images_;
  bool animation_frame_requested_ = false;
  bool refresh_requested_ = false;
  bool painted_ = false;
  std::vector<int> order_;  // node indices in paint order
  int tooltip_root_ = -1;
  bool propagate_ = true;
  bool default_prevented_ = false;
  int current_order_ = -1;  // paint-order place of the element being prepainted or painted
  std::optional<MouseButton> pressed_button_;
  Modifiers modifiers_;
  std::vector<WindowListener> window_listeners_;
  std::vector<KeyBinding> bindings_;
  std::unordered_map<std::string, std::function<void(Window&)>> actions_;
  std::optional<std::uint64_t> focused_handle_;
  std::optional<FocusHandle> root_focus_;
  std::set<std::string> hover_listened_;  // ids whose hover listener last heard "true"
  std::unordered_map<std::string, MouseDownEvent> pending_clicks_;
  std::optional<MouseDownEvent> last_down_;
  Clock::Instant last_down_at_{};
  std::vector<std::function<void(Window&)>> next_frame_;
  std::vector<std::shared_ptr<void>> subscriptions_;
  ForegroundExecutor executor_;
  bool reduced_motion_ = false;
  bool maximized_ = false;
  bool active_ = false;
  std::vector<std::function<void(bool, Window&)>> activation_observers_;
  std::unordered_map<std::string, Clock::Instant> animations_;
  std::set<std::string> animations_seen_;
  std::optional<std::string> tooltip_owner_;
  std::optional<ElementId> tooltip_owner_id_;
  Clock::Instant tooltip_since_{};
  bool tooltip_shown_ = false;
  std::optional<ForegroundExecutor::TimerId> tooltip_timer_;
  std::unique_ptr<Element> tooltip_element_;
};

// Lays out nodes_[root] and its subtree in a viewport (used by Window, exposed for the tests).
void layout_tree(std::vector<Node>& nodes, Size viewport, float rem_size, TextSystem& text);
// Paints a laid-out tree.
// Paints a laid-out tree; deferred layers go last. With a window, canvases may register the
// frame's window listeners.
void paint_tree(const std::vector<Node>& nodes, Painter& painter, std::vector<std::pair<Bounds, ElementId>>& hitboxes,
                Window* window = nullptr);

}  // namespace corvane::ui
