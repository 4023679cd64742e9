#pragma once

#include <corvane/ui/element.hpp>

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
};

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

  void mouse_move(Point position);
  void mouse_down();
  void mouse_up();
  void focus(std::optional<ElementId> id) { focused_ = std::move(id); }
  bool is_hovered(const ElementId& id) const { return hovered_.contains(id.key()); }
  // The cursor of the topmost element under the pointer that names one.
  Cursor cursor() const { return cursor_; }
  // Element under a point in the last frame (canvas hitboxes included).
  std::optional<ElementId> hit_test(Point p) const;

  void set_scroll_offset(const ElementId& id, Point offset);
  // How far the element's content can scroll, from its last layout.
  Size max_scroll_offset(const ElementId& id) const;

  void request_animation_frame() { animation_frame_requested_ = true; }
  bool take_animation_frame_request() { return std::exchange(animation_frame_requested_, false); }

  // The back ends' copies of a dropped picture are freed at the next paint.
  void release_image(const ImageRef& image) {
    if (image) released_images_.push_back(image->id());
  }

 private:
  void build(const Element& e, int parent, const TextStyle& inherited);
  void resolve_hover();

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
};

// Lays out nodes_[root] and its subtree in a viewport (used by Window, exposed for the tests).
void layout_tree(std::vector<Node>& nodes, Size viewport, float rem_size, TextSystem& text);
// Paints a laid-out tree.
void paint_tree(const std::vector<Node>& nodes, Painter& painter, std::vector<std::pair<Bounds, ElementId>>& hitboxes);

}  // namespace corvane::ui
