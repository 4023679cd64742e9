#pragma once

#include <corvane/ui/focus.hpp>
#include <corvane/ui/image.hpp>
#include <corvane/ui/input.hpp>
#include <corvane/ui/painter.hpp>
#include <corvane/ui/scroll.hpp>
#include <corvane/ui/semantics.hpp>
#include <corvane/ui/style.hpp>
#include <corvane/ui/text.hpp>

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvane::ui {

class Window;
class Element;
struct Animation;

// Stable across frames, so hover, focus and animation state follow the same element.
struct ElementId {
  std::string name;
  std::optional<std::int64_t> index;
  std::string to_string() const { return index ? name + "-" + std::to_string(*index) : name; }
  // Distinct for ("row", 2) and "row-2", for the window's state tables.
  std::string key() const { return index ? name + '\x1f' + std::to_string(*index) : name; }
  friend bool operator==(const ElementId&, const ElementId&) = default;
};

// Something that renders an element tree from its own state every frame.
class View {
 public:
  virtual ~View() = default;
  virtual Element render(Window& window) = 0;
};

// What a canvas's paint step may draw, with the hitboxes it declares.
class CanvasPaint {
 public:
  explicit CanvasPaint(Painter& painter, std::vector<std::pair<Bounds, ElementId>>& hitboxes, Window* window = nullptr)
      : painter_(painter), hitboxes_(hitboxes), window_(window) {}
  void quad(const Quad& q) { painter_.paint_quad(q); }
  void image(const ImageDraw& d) { painter_.paint_image(d); }
  void hitbox(const Bounds& b, ElementId id) { hitboxes_.emplace_back(b, std::move(id)); }
  Painter& painter() { return painter_; }
  // The window being painted, for listeners registered for this frame; none outside a window.
  Window* window() { return window_; }

 private:
  Painter& painter_;
  std::vector<std::pair<Bounds, ElementId>>& hitboxes_;
  Window* window_;
};

using CanvasPrepaint = std::function<std::any(const Bounds&, Window&)>;
using CanvasPaintFn = std::function<void(const Bounds&, std::any&, CanvasPaint&)>;
// Receives the element's bounds and its children's, after every layout.
using AfterLayout = std::function<void(const Bounds&, std::span<const Bounds>)>;
using RefineFn = std::function<void(StyleRefinement&)>;

template <class E>
using Listener = std::function<void(const E&, Window&)>;

// What an element does with input. Pointer listeners of an element run only while the pointer is
// over it (see Window::dispatch); key listeners and actions run while focus is at or below it.
struct Interactivity {
  template <class E>
  struct Entry {
    DispatchPhase phase = DispatchPhase::bubble;
    std::optional<MouseButton> button;  // none: any button
    Listener<E> fn;
  };
  std::vector<Entry<MouseDownEvent>> mouse_down;
  std::vector<Entry<MouseUpEvent>> mouse_up;
  std::vector<Entry<MouseMoveEvent>> mouse_move;
  std::vector<Entry<ScrollWheelEvent>> wheel;
  std::vector<Listener<MouseDownEvent>> mouse_down_out;
  std::vector<Listener<ClickEvent>> click;
  std::vector<Entry<KeyDownEvent>> key_down;
  std::vector<Entry<KeyUpEvent>> key_up;
  std::vector<Listener<std::string>> text_input;
  std::vector<std::pair<std::string, std::function<void(Window&)>>> actions;
  std::function<void(bool, Window&)> hover;
  Listener<FileDropEvent> drop;
  std::function<Element(Window&)> tooltip;
  std::optional<FocusHandle> focus;
  std::optional<ScrollHandle> scroll;
  std::function<void(std::span<const Bounds>, Window&)> children_prepainted;
  bool occlude = false;
  std::optional<int> deferred;  // priority of the layer painted after the rest
  std::optional<Point> anchor;  // window position of an anchored element
  Semantics semantics;
  std::optional<WindowControlArea> control_area;
};

enum class ElementKind : unsigned char { div, text, svg, image, canvas, view };

class Element : public Styled<Element> {
 public:
  explicit Element(ElementKind kind = ElementKind::div) : kind_(kind) {}

  Element& id(std::string name) & { return id(ElementId{std::move(name), std::nullopt}); }
  Element& id(std::string name, std::int64_t index) & { return id(ElementId{std::move(name), index}); }
  Element& id(ElementId id) & {
    id_ = std::move(id);
    return *this;
  }
  // Named group: its members' group-hover slots follow the pointer over this element.
  Element& group(std::string name) & {
    group_ = std::move(name);
    return *this;
  }
  Element& hover(const RefineFn& f) & { return slot(hover_, f); }
  Element& active(const RefineFn& f) & { return slot(active_, f); }
  Element& focus(const RefineFn& f) & { return slot(focus_, f); }
  Element& group_hover(std::string group, const RefineFn& f) & {
    group_hover_group_ = std::move(group);
    return slot(group_hover_, f);
  }

  Element& child(Element e) & {
    children_.push_back(std::move(e));
    return *this;
  }
  Element& child(std::string text) &;
  Element& child(const char* text) & { return child(std::string(text)); }
  Element& child(std::shared_ptr<View> view) &;
  Element& children(std::vector<Element> list) & {
    for (auto& e : list) children_.push_back(std::move(e));
    return *this;
  }
  Element& on_after_layout(AfterLayout f) & {
    after_layout_ = std::move(f);
    return *this;
  }

  // Text elements.
  Element& highlights(std::vector<Highlight> runs) & {
    highlights_ = std::move(runs);
    return *this;
  }
  // SVG icons: turned by π (a chevron pointing the other way).
  Element& rotate_half_turn(bool on = true) & {
    rotation_ = on ? 3.14159265358979f : 0.f;
    return *this;
  }
  // Images.
  Element& object_fit(ImageFit fit) & {
    fit_ = fit;
    return *this;
  }
  Element& sampling(Sampling s) & {
    sampling_ = s;
    return *this;
  }
  Element& crop(Bounds source_pixels) & {
    crop_ = source_pixels;
    return *this;
  }

  // Input. Listeners need an id when they keep state across frames (click, hover, tooltip).
  // on_mouse_down_out runs in the capture phase for presses outside the element's bounds.
  // occlude: the element hides everything painted before it from hover, presses and the wheel.
  // with_priority: the element becomes a deferred layer, painted (and hit) after the rest of the
  // frame, higher priorities over lower ones.
  Element& on_mouse_down(MouseButton button, Listener<MouseDownEvent> f) & {
    ia_.mouse_down.push_back({DispatchPhase::bubble, button, std::move(f)});
    return *this;
  }
  Element& capture_any_mouse_down(Listener<MouseDownEvent> f) & {
    ia_.mouse_down.push_back({DispatchPhase::capture, std::nullopt, std::move(f)});
    return *this;
  }
  Element& on_mouse_up(MouseButton button, Listener<MouseUpEvent> f) & {
    ia_.mouse_up.push_back({DispatchPhase::bubble, button, std::move(f)});
    return *this;
  }
  Element& capture_any_mouse_up(Listener<MouseUpEvent> f) & {
    ia_.mouse_up.push_back({DispatchPhase::capture, std::nullopt, std::move(f)});
    return *this;
  }
  Element& on_mouse_move(Listener<MouseMoveEvent> f) & {
    ia_.mouse_move.push_back({DispatchPhase::bubble, std::nullopt, std::move(f)});
    return *this;
  }
  Element& capture_mouse_move(Listener<MouseMoveEvent> f) & {
    ia_.mouse_move.push_back({DispatchPhase::capture, std::nullopt, std::move(f)});
    return *this;
  }
  Element& on_scroll_wheel(Listener<ScrollWheelEvent> f) & {
    ia_.wheel.push_back({DispatchPhase::bubble, std::nullopt, std::move(f)});
    return *this;
  }
  Element& capture_scroll_wheel(Listener<ScrollWheelEvent> f) & {
    ia_.wheel.push_back({DispatchPhase::capture, std::nullopt, std::move(f)});
    return *this;
  }
  Element& on_mouse_down_out(Listener<MouseDownEvent> f) & {
    ia_.mouse_down_out.push_back(std::move(f));
    return *this;
  }
  Element& on_click(Listener<ClickEvent> f) & {
    ia_.click.push_back(std::move(f));
    return *this;
  }
  Element& on_key_down(Listener<KeyDownEvent> f) & {
    ia_.key_down.push_back({DispatchPhase::bubble, std::nullopt, std::move(f)});
    return *this;
  }
  Element& capture_key_down(Listener<KeyDownEvent> f) & {
    ia_.key_down.push_back({DispatchPhase::capture, std::nullopt, std::move(f)});
    return *this;
  }
  Element& on_key_up(Listener<KeyUpEvent> f) & {
    ia_.key_up.push_back({DispatchPhase::bubble, std::nullopt, std::move(f)});
    return *this;
  }
  Element& on_text_input(Listener<std::string> f) & {
    ia_.text_input.push_back(std::move(f));
    return *this;
  }
  Element& on_action(std::string name, std::function<void(Window&)> f) & {
    ia_.actions.emplace_back(std::move(name), std::move(f));
    return *this;
  }
  Element& on_hover(std::function<void(bool, Window&)> f) & {
    ia_.hover = std::move(f);
    return *this;
  }
  Element& on_drop(Listener<FileDropEvent> f) & {
    ia_.drop = std::move(f);
    return *this;
  }
  Element& tooltip(std::function<Element(Window&)> build) & {
    ia_.tooltip = std::move(build);
    return *this;
  }
  Element& track_focus(FocusHandle handle) & {
    ia_.focus = std::move(handle);
    return *this;
  }
  Element& track_scroll(ScrollHandle handle) & {
    ia_.scroll = std::move(handle);
    return *this;
  }
  Element& on_children_prepainted(std::function<void(std::span<const Bounds>, Window&)> f) & {
    ia_.children_prepainted = std::move(f);
    return *this;
  }
  Element& occlude(bool on = true) & {
    ia_.occlude = on;
    return *this;
  }
  Element& with_priority(int priority) & {
    ia_.deferred = priority;
    return *this;
  }

  // Marks the element as the window's caption (drag) area or one of its buttons.
  Element& window_control_area(WindowControlArea area) & {
    ia_.control_area = area;
    return *this;
  }
  // Accessibility.
  Element& semantics(Semantics s) & {
    ia_.semantics = std::move(s);
    return *this;
  }
  Element& role(Role r) & {
    ia_.semantics.role = r;
    return *this;
  }
  Element& accessible_name(std::string name) & {
    ia_.semantics.name = std::move(name);
    return *this;
  }
  Element& selected(bool on = true) & {
    ia_.semantics.selected = on;
    return *this;
  }
  Element& checked(bool on) & {
    ia_.semantics.checked = on;
    return *this;
  }
  Element& disabled(bool on = true) & {
    ia_.semantics.disabled = on;
    return *this;
  }
  // An editable field: its value with caret and selection; a masked one is a password field,
  // whose value is never exposed.
  Element& editable(std::string value, std::size_t caret, std::optional<std::pair<std::size_t, std::size_t>> selection,
                    bool masked = false) & {
    ia_.semantics.role = masked ? Role::password : Role::editable_text;
    ia_.semantics.value = std::move(value);
    ia_.semantics.caret = caret;
    ia_.semantics.selection = selection;
    return *this;
  }

  // The same on a temporary, so a tree is written as one expression.
  Element&& id(std::string name) && { return std::move(id(std::move(name))); }
  Element&& id(std::string name, std::int64_t index) && { return std::move(id(std::move(name), index)); }
  Element&& id(ElementId v) && { return std::move(id(std::move(v))); }
  Element&& group(std::string name) && { return std::move(group(std::move(name))); }
  Element&& hover(const RefineFn& f) && { return std::move(hover(f)); }
  Element&& active(const RefineFn& f) && { return std::move(active(f)); }
  Element&& focus(const RefineFn& f) && { return std::move(focus(f)); }
  Element&& group_hover(std::string g, const RefineFn& f) && { return std::move(group_hover(std::move(g), f)); }
  Element&& child(Element e) && { return std::move(child(std::move(e))); }
  Element&& child(std::string t) && { return std::move(child(std::move(t))); }
  Element&& child(const char* t) && { return std::move(child(t)); }
  Element&& child(std::shared_ptr<View> v) && { return std::move(child(std::move(v))); }
  Element&& children(std::vector<Element> l) && { return std::move(children(std::move(l))); }
  Element&& on_after_layout(AfterLayout f) && { return std::move(on_after_layout(std::move(f))); }
  Element&& highlights(std::vector<Highlight> r) && { return std::move(highlights(std::move(r))); }
  Element&& rotate_half_turn(bool on = true) && { return std::move(rotate_half_turn(on)); }
  Element&& object_fit(ImageFit f) && { return std::move(object_fit(f)); }
  Element&& sampling(Sampling v) && { return std::move(sampling(v)); }
  Element&& crop(Bounds b) && { return std::move(crop(b)); }
  Element&& window_control_area(WindowControlArea a) && { return std::move(window_control_area(a)); }
  Element&& semantics(Semantics s) && { return std::move(semantics(std::move(s))); }
  Element&& role(Role r) && { return std::move(role(r)); }
  Element&& accessible_name(std::string name) && { return std::move(accessible_name(std::move(name))); }
  Element&& selected(bool on = true) && { return std::move(selected(on)); }
  Element&& checked(bool on) && { return std::move(checked(on)); }
  Element&& disabled(bool on = true) && { return std::move(disabled(on)); }
  Element&& editable(std::string value, std::size_t caret, std::optional<std::pair<std::size_t, std::size_t>> selection,
                     bool masked = false) && {
    return std::move(editable(std::move(value), caret, selection, masked));
  }
  Element&& on_mouse_down(MouseButton button, Listener<MouseDownEvent> f) && {
    return std::move(on_mouse_down(button, std::move(f)));
  }
  Element&& capture_any_mouse_down(Listener<MouseDownEvent> f) && {
    return std::move(capture_any_mouse_down(std::move(f)));
  }
  Element&& on_mouse_up(MouseButton button, Listener<MouseUpEvent> f) && {
    return std::move(on_mouse_up(button, std::move(f)));
  }
  Element&& capture_any_mouse_up(Listener<MouseUpEvent> f) && { return std::move(capture_any_mouse_up(std::move(f))); }
  Element&& on_mouse_move(Listener<MouseMoveEvent> f) && { return std::move(on_mouse_move(std::move(f))); }
  Element&& capture_mouse_move(Listener<MouseMoveEvent> f) && { return std::move(capture_mouse_move(std::move(f))); }
  Element&& on_scroll_wheel(Listener<ScrollWheelEvent> f) && { return std::move(on_scroll_wheel(std::move(f))); }
  Element&& capture_scroll_wheel(Listener<ScrollWheelEvent> f) && {
    return std::move(capture_scroll_wheel(std::move(f)));
  }
  Element&& on_mouse_down_out(Listener<MouseDownEvent> f) && { return std::move(on_mouse_down_out(std::move(f))); }
  Element&& on_click(Listener<ClickEvent> f) && { return std::move(on_click(std::move(f))); }
  Element&& on_key_down(Listener<KeyDownEvent> f) && { return std::move(on_key_down(std::move(f))); }
  Element&& capture_key_down(Listener<KeyDownEvent> f) && { return std::move(capture_key_down(std::move(f))); }
  Element&& on_key_up(Listener<KeyUpEvent> f) && { return std::move(on_key_up(std::move(f))); }
  Element&& on_text_input(Listener<std::string> f) && { return std::move(on_text_input(std::move(f))); }
  Element&& on_action(std::string name, std::function<void(Window&)> f) && {
    return std::move(on_action(std::move(name), std::move(f)));
  }
  Element&& on_hover(std::function<void(bool, Window&)> f) && { return std::move(on_hover(std::move(f))); }
  Element&& on_drop(Listener<FileDropEvent> f) && { return std::move(on_drop(std::move(f))); }
  Element&& tooltip(std::function<Element(Window&)> build) && { return std::move(tooltip(std::move(build))); }
  Element&& track_focus(FocusHandle handle) && { return std::move(track_focus(std::move(handle))); }
  Element&& track_scroll(ScrollHandle handle) && { return std::move(track_scroll(std::move(handle))); }
  Element&& on_children_prepainted(std::function<void(std::span<const Bounds>, Window&)> f) && {
    return std::move(on_children_prepainted(std::move(f)));
  }
  Element&& occlude(bool on = true) && { return std::move(occlude(on)); }
  Element&& with_priority(int priority) && { return std::move(with_priority(priority)); }

  template <class F>
  void apply_edit(F&& f) {
    f(style_);
  }

  ElementKind kind() const { return kind_; }
  const std::optional<ElementId>& element_id() const { return id_; }
  const std::string& group_name() const { return group_; }
  const Style& base_style() const { return style_; }
  const std::vector<Element>& child_elements() const { return children_; }
  const std::string& text_content() const { return text_; }  // the text, or the SVG path
  const std::vector<Highlight>& highlight_runs() const { return highlights_; }
  float rotation() const { return rotation_; }
  const ImageRef& image() const { return image_; }
  ImageFit fit() const { return fit_; }
  Sampling sampling_mode() const { return sampling_; }
  const std::optional<Bounds>& crop_rect() const { return crop_; }
  const CanvasPrepaint& prepaint_fn() const { return prepaint_; }
  const CanvasPaintFn& paint_fn() const { return paint_; }
  const AfterLayout& after_layout() const { return after_layout_; }
  const Interactivity& interactivity() const { return ia_; }

 private:
  friend class Window;
  friend Element text(std::string);
  friend Element svg(std::string);
  friend Element img(ImageRef);
  friend Element canvas(CanvasPrepaint, CanvasPaintFn);
  friend Element anchored(Point);
  friend Element with_animation(ElementId, Element, Animation, std::function<Element(Element, float)>);
  Element& slot(std::optional<StyleRefinement>& target, const RefineFn& f) {
    StyleRefinement r;  // a new partial style replaces the slot
    f(r);
    target = std::move(r);
    return *this;
  }

  ElementKind kind_;
  std::optional<ElementId> id_;
  std::string group_;
  Style style_;
  std::optional<StyleRefinement> hover_, active_, focus_, group_hover_;
  std::string group_hover_group_;
  std::vector<Element> children_;
  std::string text_;  // text content, or the SVG path
  std::vector<Highlight> highlights_;
  float rotation_ = 0;
  ImageRef image_;
  ImageFit fit_ = ImageFit::fill;
  Sampling sampling_ = Sampling::bilinear;
  std::optional<Bounds> crop_;
  CanvasPrepaint prepaint_;
  CanvasPaintFn paint_;
  AfterLayout after_layout_;
  std::shared_ptr<View> view_;
  Interactivity ia_;
};

inline Element div() { return Element(ElementKind::div); }
Element text(std::string content);
// An icon file, tinted with the current text colour.
Element svg(std::string path);
Element img(ImageRef image);
Element canvas(CanvasPrepaint prepaint, CanvasPaintFn paint);
// A layer painted after the rest of the frame (see with_priority).
Element deferred(Element child, int priority = 0);
// A box placed at a window position, moved back inside the window when it would stick out.
Element anchored(Point position);

}  // namespace corvane::ui
