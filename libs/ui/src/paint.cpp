#include <corvane/ui/window.hpp>

#include <algorithm>
#include <cmath>

namespace corvane::ui {
namespace {

// What a subtree may draw on: its boxes and the reach of their shadows.
Bounds visual_extent(const std::vector<Node>& nodes, int i) {
  const Node& n = nodes[std::size_t(i)];
  Bounds out = n.bounds;
  for (const BoxShadow& s : n.style.shadows) {
    if (s.inset) continue;
    Bounds b = n.bounds.dilated(s.spread + s.blur);
    b.origin.x += s.offset.x;
    b.origin.y += s.offset.y;
    out = out.united(b);
  }
  bool clips = n.style.overflow_x != Overflow::visible && n.style.overflow_y != Overflow::visible;
  if (!clips)
    for (int c : n.children)
      if (nodes[std::size_t(c)].style.display != Display::none) out = out.united(visual_extent(nodes, c));
  return out;
}

class Walker {
 public:
  Walker(const std::vector<Node>& nodes, Painter& painter, std::vector<std::pair<Bounds, ElementId>>& hitboxes,
         Window* window)
      : nodes_(nodes), painter_(painter), hitboxes_(hitboxes), window_(window) {}

  void paint(int i) {
    const Node& n = nodes_[std::size_t(i)];
    const Style& s = n.style;
    if (s.display == Display::none || s.opacity <= 0) return;
    bool layer = s.opacity < 1;
    if (layer) painter_.push_layer(s.opacity, visual_extent(nodes_, i));
    for (const BoxShadow& shadow : s.shadows)
      if (!shadow.inset) painter_.paint_shadow(n.bounds, s.radii, shadow);
    bool border = (s.border_widths.top > 0 || s.border_widths.right > 0 || s.border_widths.bottom > 0 ||
                   s.border_widths.left > 0) &&
                  !s.border_color.transparent();
    if (s.background || border)
      painter_.paint_quad({n.bounds, s.radii, s.background, border ? s.border_widths : Edges<float>{}, s.border_color});
    // Inset shadows fall inside the border, on the padding box.
    for (const BoxShadow& shadow : s.shadows)
      if (shadow.inset) painter_.paint_shadow(padding_box(n), padding_radii(n), shadow);
    paint_content(n);
    bool clip = s.overflow_x != Overflow::visible || s.overflow_y != Overflow::visible;
    if (clip) {
      Bounds area = n.bounds;
      if (s.overflow_x == Overflow::visible) area.origin.x = -1e6f, area.size.width = 2e6f;
      if (s.overflow_y == Overflow::visible) area.origin.y = -1e6f, area.size.height = 2e6f;
      painter_.push_clip(
          area, s.overflow_x != Overflow::visible && s.overflow_y != Overflow::visible ? s.radii : Corners<float>{});
    }
    for (int c : n.children)
      if (!nodes_[std::size_t(c)].element->interactivity().deferred) paint(c);
    if (clip) painter_.pop_clip();
    if (layer) painter_.pop_layer();
  }

 private:
  static Bounds padding_box(const Node& n) {
    const Edges<float>& b = n.style.border_widths;
    return {{n.bounds.origin.x + b.left, n.bounds.origin.y + b.top},
            {std::max(0.f, n.bounds.size.width - b.left - b.right),
             std::max(0.f, n.bounds.size.height - b.top - b.bottom)}};
  }
  static Corners<float> padding_radii(const Node& n) {
    const Edges<float>& b = n.style.border_widths;
    const Corners<float>& r = n.style.radii;
    return {std::max(0.f, r.top_left - std::max(b.top, b.left)), std::max(0.f, r.top_right - std::max(b.top, b.right)),
            std::max(0.f, r.bottom_right - std::max(b.bottom, b.right)),
            std::max(0.f, r.bottom_left - std::max(b.bottom, b.left))};
  }

  Bounds content_box(const Node& n) const {
    const Style& s = n.style;
    auto px_of = [](const Length& l) { return l.kind == Length::Kind::px ? l.value : 0.f; };
    float l = s.border_widths.left + px_of(s.padding.left), t = s.border_widths.top + px_of(s.padding.top);
    float r = s.border_widths.right + px_of(s.padding.right), b = s.border_widths.bottom + px_of(s.padding.bottom);
    return {{n.bounds.origin.x + l, n.bounds.origin.y + t},
            {std::max(0.f, n.bounds.size.width - l - r), std::max(0.f, n.bounds.size.height - t - b)}};
  }

  void paint_content(const Node& n) {
    const Element& e = *n.element;
    switch (e.kind()) {
      case ElementKind::text:
        if (n.text_layout) painter_.paint_text(*n.text_layout, content_box(n).origin);
        break;
      case ElementKind::svg: painter_.paint_svg(e.text_content(), content_box(n), n.text.color, e.rotation()); break;
      case ElementKind::image:
        if (e.image())
          painter_.paint_image({e.image(), n.bounds, e.crop_rect(), n.style.radii, e.fit(), e.sampling_mode(), 1});
        break;
      case ElementKind::canvas:
        if (e.paint_fn()) {
          if (window_) window_->begin_element_paint(n.order);
          CanvasPaint paint(painter_, hitboxes_, window_);
          std::any state = n.canvas_state;
          e.paint_fn()(n.bounds, state, paint);
        }
        break;
      case ElementKind::div:
      case ElementKind::view: break;
    }
  }

  const std::vector<Node>& nodes_;
  Painter& painter_;
  std::vector<std::pair<Bounds, ElementId>>& hitboxes_;
  Window* window_;
};

}  // namespace

void paint_tree(const std::vector<Node>& nodes, Painter& painter, std::vector<std::pair<Bounds, ElementId>>& hitboxes,
                Window* window) {
  if (nodes.empty()) return;
  Walker walker(nodes, painter, hitboxes, window);
  walker.paint(0);
  // Deferred layers over the rest, in the order the window gave them (by priority).
  std::vector<int> layers;
  for (std::size_t i = 1; i < nodes.size(); ++i)
    if (nodes[i].element->interactivity().deferred && nodes[i].visible) layers.push_back(int(i));
  std::stable_sort(layers.begin(), layers.end(),
                   [&](int a, int b) { return nodes[std::size_t(a)].order < nodes[std::size_t(b)].order; });
  for (int i : layers) walker.paint(i);
}

}  // namespace corvane::ui
