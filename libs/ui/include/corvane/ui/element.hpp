#pragma once

#include <corvane/ui/image.hpp>
#include <corvane/ui/painter.hpp>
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
  explicit CanvasPaint(Painter& painter, std::vector<std::pair<Bounds, ElementId>>& hitboxes)
      : painter_(painter), hitboxes_(hitboxes) {}
  void quad(const Quad& q) { painter_.paint_quad(q); }
  void image(const ImageDraw& d) { painter_.paint_image(d); }
  void hitbox(const Bounds& b, ElementId id) { hitboxes_.emplace_back(b, std::move(id)); }
  Painter& painter() { return painter_; }

 private:
  Painter& painter_;
  std::vector<std::pair<Bounds, ElementId>>& hitboxes_;
};

using CanvasPrepaint = std::function<std::any(const Bounds&, Window&)>;
using CanvasPaintFn = std::function<void(const Bounds&, std::any&, CanvasPaint&)>;
// Receives the element's bounds and its children's, after every layout.
using AfterLayout = std::function<void(const Bounds&, std::span<const Bounds>)>;
using RefineFn = std::function<void(StyleRefinement&)>;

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

 private:
  friend class Window;
  friend Element text(std::string);
  friend Element svg(std::string);
  friend Element img(ImageRef);
  friend Element canvas(CanvasPrepaint, CanvasPaintFn);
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
};

inline Element div() { return Element(ElementKind::div); }
Element text(std::string content);
// An icon file, tinted with the current text colour.
Element svg(std::string path);
Element img(ImageRef image);
Element canvas(CanvasPrepaint prepaint, CanvasPaintFn paint);

}  // namespace corvane::ui
