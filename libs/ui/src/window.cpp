#include <corvane/ui/animation.hpp>
#include <corvane/ui/window.hpp>

#include <algorithm>
#include <climits>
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
  refresh();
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
  bool focused = (e.id_ && focused_ == e.id_) || (e.ia_.focus && focused_handle_ == e.ia_.focus->id());
  // Slot order: group hover, hover, focus, pressed; a later slot wins.
  if (e.group_hover_ && hovered_groups_.contains(e.group_hover_group_)) e.group_hover_->apply(n.style);
  if (e.hover_ && e.id_ && hovered_.contains(id)) e.hover_->apply(n.style);
  if (e.focus_ && focused) e.focus_->apply(n.style);
  if (e.active_ && e.id_ && pressed_ == id) e.active_->apply(n.style);
  n.text = refine_text(inherited, n.style.text, rem_size_);
  if (e.ia_.scroll) {
    n.scroll_offset = e.ia_.scroll->state_->offset;
  } else if (e.id_) {
    auto found = scroll_.find(id);
    if (found != scroll_.end()) n.scroll_offset = found->second;
  }
  TextStyle text = n.text;
  if (parent >= 0) nodes_[std::size_t(parent)].children.push_back(index);
  for (const Element& child : e.children_) build(child, index, text);
}

void Window::draw(const std::function<Element(Window&)>& render) {
  refresh_requested_ = false;
  animation_frame_requested_ = false;
  painted_ = false;
  for (auto& f : std::exchange(next_frame_, {})) f(*this);
  animations_seen_.clear();
  if (tooltip_owner_ && !tooltip_shown_ && clock().now() - tooltip_since_ >= tooltip_delay) tooltip_shown_ = true;
  for (int pass = 0; pass < 2; ++pass) {
    nodes_.clear();
    view_elements_.clear();
    window_listeners_.clear();
    current_order_ = -1;
    root_ = std::make_unique<Element>(render(*this));
    TextStyle base;
    build(*root_, -1, base);
    tooltip_root_ = -1;
    if (tooltip_shown_ && mouse_ && !nodes_.empty()) {
      const Node* owner = nullptr;
      for (const Node& n : nodes_)
        if (n.element->ia_.tooltip && n.element->id_ && n.element->id_->key() == *tooltip_owner_) owner = &n;
      if (owner) {
        // Below and right of the pointer, above every other layer.
        Element tip =
            anchored({mouse_->x, mouse_->y + 20}).with_priority(INT_MAX).child(owner->element->ia_.tooltip(*this));
        view_elements_.push_back(std::make_unique<Element>(std::move(tip)));
        tooltip_root_ = int(nodes_.size());
        TextStyle root_text = nodes_[0].text;  // build grows nodes_
        build(*view_elements_.back(), 0, root_text);
      }
    }
    layout_tree(nodes_, viewport_, rem_size_, text_);
    after_layout();
    auto before_hover = hovered_;
    auto before_groups = hovered_groups_;
    resolve_hover();
    if (hovered_ == before_hover && hovered_groups_ == before_groups) break;
  }
  std::erase_if(animations_, [&](const auto& entry) { return !animations_seen_.contains(entry.first); });
}

Size Window::max_scroll_of(const Node& n) const {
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

void Window::shift_subtree(int i, Point by) {
  Node& n = nodes_[std::size_t(i)];
  n.bounds.origin.x += by.x;
  n.bounds.origin.y += by.y;
  for (int c : n.children) shift_subtree(c, by);
}

void Window::after_layout() {
  // Scroll handles: the offset is clamped to this layout's range, and a pending move to the end
  // takes the new content into account.
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    Node& n = nodes_[i];
    const Interactivity& ia = n.element->ia_;
    if (!ia.scroll && !(n.element->id_ && scroll_.contains(n.element->id_->key()))) continue;
    Size max = max_scroll_of(n);
    Point want = n.scroll_offset;
    if (ia.scroll && std::exchange(ia.scroll->state_->to_bottom, false)) want.y = -max.height;
    Point now{std::clamp(want.x, -max.width, 0.f), std::clamp(want.y, -max.height, 0.f)};
    if (now != n.scroll_offset) {
      Point by{now.x - n.scroll_offset.x, now.y - n.scroll_offset.y};
      for (int c : n.children)
        if (nodes_[std::size_t(c)].style.position != Position::absolute) shift_subtree(c, by);
      n.scroll_offset = now;
    }
    if (ia.scroll) {
      auto& st = *ia.scroll->state_;
      st.offset = now;
      st.max = max;
      st.bounds = n.bounds;
      st.laid_out = true;
      st.children.clear();
      for (int c : n.children) st.children.push_back(nodes_[std::size_t(c)].bounds);
    } else {
      scroll_[n.element->id_->key()] = now;
    }
  }
  // Anchored boxes sit at their window position, kept inside the window where they fit.
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    Node& n = nodes_[i];
    if (!n.element->ia_.anchor) continue;
    Point at = *n.element->ia_.anchor;
    at.x = std::max(0.f, std::min(at.x, viewport_.width - n.bounds.size.width));
    at.y = std::max(0.f, std::min(at.y, viewport_.height - n.bounds.size.height));
    shift_subtree(int(i), {at.x - n.bounds.origin.x, at.y - n.bounds.origin.y});
  }
  compute_order();
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    Node& n = nodes_[i];
    current_order_ = n.order;
    if (const auto& hook = n.element->after_layout()) {
      std::vector<Bounds> kids;
      for (int c : n.children) kids.push_back(nodes_[std::size_t(c)].bounds);
      hook(n.bounds, kids);
    }
    if (const auto& hook = n.element->ia_.children_prepainted) {
      std::vector<Bounds> kids;
      for (int c : n.children) kids.push_back(nodes_[std::size_t(c)].bounds);
      hook(kids, *this);
    }
    if (n.element->kind() == ElementKind::canvas && n.element->prepaint_fn())
      n.canvas_state = n.element->prepaint_fn()(n.bounds, *this);
  }
  current_order_ = -1;
}

void Window::compute_order() {
  order_.clear();
  const Bounds everywhere{{-1e9f, -1e9f}, {2e9f, 2e9f}};
  std::vector<std::pair<int, int>> layers;  // (priority, node)
  std::function<void(int, Bounds, bool)> walk = [&](int i, Bounds clip, bool shown) {
    Node& n = nodes_[std::size_t(i)];
    shown = shown && n.style.display != Display::none;
    n.order = int(order_.size());
    order_.push_back(i);
    n.hitbox = n.bounds.intersect(clip);
    n.hit_testable = shown;
    n.visible = shown;
    Bounds inner = clip;
    if (n.style.overflow_x != Overflow::visible || n.style.overflow_y != Overflow::visible) {
      Bounds own = n.bounds;
      if (n.style.overflow_x == Overflow::visible) own.origin.x = -1e9f, own.size.width = 2e9f;
      if (n.style.overflow_y == Overflow::visible) own.origin.y = -1e9f, own.size.height = 2e9f;
      inner = clip.intersect(own);
    }
    for (int c : n.children) {
      if (auto p = nodes_[std::size_t(c)].element->ia_.deferred; p && shown)
        layers.emplace_back(*p, c);
      else
        walk(c, inner, shown);
    }
  };
  if (nodes_.empty()) return;
  walk(0, everywhere, true);
  while (!layers.empty()) {
    auto batch = std::exchange(layers, {});
    std::stable_sort(batch.begin(), batch.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto [priority, i] : batch) walk(i, everywhere, true);
  }
  // The tooltip and what it holds never take the pointer.
  if (tooltip_root_ >= 0) {
    std::function<void(int)> off = [&](int i) {
      nodes_[std::size_t(i)].hit_testable = false;
      for (int c : nodes_[std::size_t(i)].children) off(c);
    };
    off(tooltip_root_);
  }
}

std::vector<bool> Window::hovered_nodes(Point p) const {
  std::vector<bool> out(nodes_.size(), false);
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
    const Node& n = nodes_[std::size_t(*it)];
    if (!n.hit_testable || !n.hitbox.contains(p)) continue;
    out[std::size_t(*it)] = true;
    if (n.element->ia_.occlude) break;
  }
  return out;
}

void Window::resolve_hover() {
  hovered_.clear();
  hovered_groups_.clear();
  cursor_ = Cursor::arrow;
  if (!mouse_) return;
  Point p = *mouse_;
  auto hovered = hovered_nodes(p);
  int cursor_order = -1;
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    if (!hovered[i]) continue;
    const Node& n = nodes_[i];
    if (n.element->element_id()) hovered_.insert(n.element->element_id()->key());
    if (!n.element->group_name().empty()) hovered_groups_.insert(n.element->group_name());
    if (n.style.cursor && n.order > cursor_order) cursor_ = *n.style.cursor, cursor_order = n.order;
  }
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
  auto hovered = hovered_nodes(p);
  std::optional<ElementId> hit;
  int best = -1;
  for (std::size_t i = 0; i < nodes_.size(); ++i)
    if (hovered[i] && nodes_[i].element->element_id() && nodes_[i].order > best)
      hit = nodes_[i].element->element_id(), best = nodes_[i].order;
  return hit;
}

void Window::set_scroll_offset(const ElementId& id, Point offset) {
  Size max = max_scroll_offset(id);
  offset.x = std::clamp(offset.x, -max.width, 0.f);
  offset.y = std::clamp(offset.y, -max.height, 0.f);
  if (auto i = find(id); i && nodes_[std::size_t(*i)].element->ia_.scroll) {
    nodes_[std::size_t(*i)].element->ia_.scroll->state_->offset = offset;
  } else {
    scroll_[id.key()] = offset;
  }
  refresh();
}

Size Window::max_scroll_offset(const ElementId& id) const {
  auto i = find(id);
  if (!i) return {};
  return max_scroll_of(nodes_[std::size_t(*i)]);
}

void Window::paint(Painter& painter) {
  for (auto id : released_images_) painter.release_image(id);
  released_images_.clear();
  hitboxes_.clear();
  paint_tree(nodes_, painter, hitboxes_, this);
  current_order_ = -1;
  painted_ = true;
}

void Window::on_next_frame(std::function<void(Window&)> f) {
  next_frame_.push_back(std::move(f));
  refresh();
}

float Window::animation_progress(const ElementId& id, const Animation& animation) {
  std::string key = id.key();
  animations_seen_.insert(key);
  Clock::Instant now = clock().now();
  Clock::Instant start = animations_.try_emplace(key, now).first->second;
  if (reduced_motion_) return 1;
  float t = 1;
  if (animation.duration.count() > 0) {
    t = std::chrono::duration<float>(now - start) / std::chrono::duration<float>(animation.duration);
    if (animation.repeat) {
      t -= std::floor(t);
      request_animation_frame();
    } else if (t < 1) {
      request_animation_frame();
    } else {
      t = 1;
    }
  }
  return animation.easing ? animation.easing(t) : t;
}

}  // namespace corvane::ui
