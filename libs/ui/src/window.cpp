#include <corvane/ui/window.hpp>

#include <algorithm>
#include <cmath>

namespace corvane::ui {
namespace {

TextStyle refine_text(const TextStyle& inherited, const TextStyleRefinement& r, float rem) {
  TextStyle t = inherited;
  if (r.family) t.family = *r.family;
  if (r.size) {
    switch (r.size->kind) {
      case Length::Kind::px: t.size = r.size->value; break;
      case Length::Kind::rem: t.size = r.size->value * rem; break;
      case Length::Kind::percent: t.size = r.size->value * inherited.size; break;
      case Length::Kind::automatic: break;
    }
  }
  if (r.weight) t.weight = *r.weight;
  if (r.line_height) {
    switch (r.line_height->kind) {
      case Length::Kind::px: t.line_height = r.line_height->value; break;
      case Length::Kind::rem: t.line_height = r.line_height->value * rem; break;
      // A multiple of the size, kept as one so that children with other sizes scale it.
      case Length::Kind::percent: t.line_height = 0, t.line_height_factor = r.line_height->value; break;
      case Length::Kind::automatic: break;
    }
  }
  if (r.color) t.color = *r.color;
  if (r.italic) t.italic = *r.italic;
  if (r.underline) t.underline = *r.underline;
  if (r.white_space) t.white_space = *r.white_space;
  if (r.ellipsis) t.ellipsis = *r.ellipsis;
  if (r.align) t.align = *r.align;
  return t;
}

}  // namespace

Window::Window(Size viewport, float scale, TextSystem& text) : viewport_(viewport), scale_(scale), text_(text) {}

void Window::set_viewport(Size viewport, float scale) {
  viewport_ = viewport;
  scale_ = scale;
}

void Window::build(const Element& e, int parent, const TextStyle& inherited) {
  if (e.kind() == ElementKind::view) {
    if (!e.view_) return;
    view_elements_.push_back(std::make_unique<Element>(e.view_->render(*this)));
    build(*view_elements_.back(), parent, inherited);
    return;
  }
  int index = int(nodes_.size());
  nodes_.emplace_back();
  Node& n = nodes_.back();
  n.element = &e;
  n.parent = parent;
  n.style = e.style_;
  std::string id = e.id_ ? e.id_->key() : std::string();
  // Slot order: group hover, hover, focus, pressed; a later slot wins.
  if (e.group_hover_ && hovered_groups_.contains(e.group_hover_group_)) e.group_hover_->apply(n.style);
  if (e.hover_ && e.id_ && hovered_.contains(id)) e.hover_->apply(n.style);
  if (e.focus_ && e.id_ && focused_ == e.id_) e.focus_->apply(n.style);
  if (e.active_ && e.id_ && pressed_ == id) e.active_->apply(n.style);
  n.text = refine_text(inherited, n.style.text, rem_size_);
  if (e.id_) {
    auto found = scroll_.find(id);
    if (found != scroll_.end()) n.scroll_offset = found->second;
  }
  TextStyle text = n.text;
  if (parent >= 0) nodes_[std::size_t(parent)].children.push_back(index);
  for (const Element& child : e.children_) build(child, index, text);
}

void Window::draw(const std::function<Element(Window&)>& render) {
  for (int pass = 0; pass < 2; ++pass) {
    nodes_.clear();
    view_elements_.clear();
    root_ = std::make_unique<Element>(render(*this));
    TextStyle base;
    build(*root_, -1, base);
    layout_tree(nodes_, viewport_, rem_size_, text_);
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      Node& n = nodes_[i];
      if (const auto& hook = n.element->after_layout()) {
        std::vector<Bounds> kids;
        for (int c : n.children) kids.push_back(nodes_[std::size_t(c)].bounds);
        hook(n.bounds, kids);
      }
      if (n.element->kind() == ElementKind::canvas && n.element->prepaint_fn())
        n.canvas_state = n.element->prepaint_fn()(n.bounds, *this);
    }
    auto before_hover = hovered_;
    auto before_groups = hovered_groups_;
    resolve_hover();
    if (hovered_ == before_hover && hovered_groups_ == before_groups) break;
  }
}

void Window::resolve_hover() {
  hovered_.clear();
  hovered_groups_.clear();
  cursor_ = Cursor::arrow;
  if (!mouse_) return;
  Point p = *mouse_;
  // Walk in paint order, honouring clips, so the last hit is the topmost.
  std::function<void(int, Bounds)> walk = [&](int i, Bounds clip) {
    const Node& n = nodes_[std::size_t(i)];
    if (n.style.display == Display::none) return;
    bool inside = n.bounds.contains(p) && clip.contains(p);
    if (inside) {
      if (n.element->element_id()) hovered_.insert(n.element->element_id()->key());
      if (!n.element->group_name().empty()) hovered_groups_.insert(n.element->group_name());
      if (n.style.cursor) cursor_ = *n.style.cursor;
    }
    Bounds inner = clip;
    if (n.style.overflow_x != Overflow::visible || n.style.overflow_y != Overflow::visible) {
      Bounds own = n.bounds;
      if (n.style.overflow_x == Overflow::visible) own.origin.x = -1e9f, own.size.width = 2e9f;
      if (n.style.overflow_y == Overflow::visible) own.origin.y = -1e9f, own.size.height = 2e9f;
      inner = clip.intersect(own);
    }
    for (int c : n.children) walk(c, inner);
  };
  if (!nodes_.empty()) walk(0, {{-1e9f, -1e9f}, {2e9f, 2e9f}});
  for (const auto& [b, id] : hitboxes_)
    if (b.contains(p)) hovered_.insert(id.key());
}

std::optional<int> Window::find(const ElementId& id) const {
  for (std::size_t i = 0; i < nodes_.size(); ++i)
    if (nodes_[i].element->element_id() == id) return int(i);
  return std::nullopt;
}

std::optional<ElementId> Window::hit_test(Point p) const {
  for (auto it = hitboxes_.rbegin(); it != hitboxes_.rend(); ++it)
    if (it->first.contains(p)) return it->second;
  std::optional<ElementId> hit;
  for (const Node& n : nodes_)
    if (n.element->element_id() && n.style.display != Display::none && n.bounds.contains(p))
      hit = n.element->element_id();
  return hit;
}

void Window::mouse_move(Point position) { mouse_ = position; }

void Window::mouse_down() {
  mouse_pressed_ = true;
  pressed_.reset();
  if (mouse_)
    if (auto hit = hit_test(*mouse_)) pressed_ = hit->key();
}

void Window::mouse_up() {
  mouse_pressed_ = false;
  pressed_.reset();
}

void Window::set_scroll_offset(const ElementId& id, Point offset) {
  Size max = max_scroll_offset(id);
  offset.x = std::clamp(offset.x, -max.width, 0.f);
  offset.y = std::clamp(offset.y, -max.height, 0.f);
  scroll_[id.key()] = offset;
}

Size Window::max_scroll_offset(const ElementId& id) const {
  auto i = find(id);
  if (!i) return {};
  const Node& n = nodes_[std::size_t(*i)];
  const Style& s = n.style;
  float inner_w = n.bounds.size.width - s.border_widths.left - s.border_widths.right;
  float inner_h = n.bounds.size.height - s.border_widths.top - s.border_widths.bottom;
  // content_size is measured from the content box; add the far padding back.
  float pr = s.padding.right.kind == Length::Kind::px ? s.padding.right.value : 0;
  float pb = s.padding.bottom.kind == Length::Kind::px ? s.padding.bottom.value : 0;
  float pl = s.padding.left.kind == Length::Kind::px ? s.padding.left.value : 0;
  float pt = s.padding.top.kind == Length::Kind::px ? s.padding.top.value : 0;
  return {std::max(0.f, n.content_size.width + pl + pr - inner_w),
          std::max(0.f, n.content_size.height + pt + pb - inner_h)};
}

void Window::paint(Painter& painter) {
  for (auto id : released_images_) painter.release_image(id);
  released_images_.clear();
  hitboxes_.clear();
  paint_tree(nodes_, painter, hitboxes_);
}

}  // namespace corvane::ui
