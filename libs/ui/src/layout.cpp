// Our flexbox subset: the rules of CSS flexible boxes for the properties the window uses, with
// border-box sizing throughout.
#include <corvane/ui/window.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace corvane::ui {
namespace {

constexpr float infinity = std::numeric_limits<float>::infinity();
using Opt = std::optional<float>;

// How much room a box has to size its content in one axis.
struct Available {
  enum class Kind : unsigned char { definite, min_content, max_content };
  Kind kind = Kind::max_content;
  float value = 0;
  static Available definite(float v) { return {Kind::definite, v}; }
  static Available min_content() { return {Kind::min_content, 0}; }
  static Available max_content() { return {Kind::max_content, 0}; }
  Available minus(float v) const { return kind == Kind::definite ? definite(std::max(0.f, value - v)) : *this; }
  friend bool operator==(const Available&, const Available&) = default;
};

struct Request {
  Opt width, height;           // known border-box sizes
  Available avail_w, avail_h;  // room for content sizing when a size is unknown
  Opt parent_w, parent_h;      // containing block, for percentages
  bool content_only = false;   // measure the content, not the box's own width or height
  friend bool operator==(const Request&, const Request&) = default;
};

struct Measured {
  Size size;
  Opt baseline;  // from the top of the border box; none when the box holds no text
  float baseline_or_bottom() const { return baseline.value_or(size.height); }
};

struct CacheEntry {
  Request request;
  Measured result;
};

// The last few answers for one node; a frame asks each node a handful of questions.
struct NodeCache {
  static constexpr int slots = 8;
  CacheEntry entries[slots];
  int count = 0;
  int next = 0;
};

struct Item {
  int node;
  float base = 0, hypothetical = 0, target = 0;
  float min_main = 0, max_main = infinity;
  float margin_main_start = 0, margin_main_end = 0, margin_cross_start = 0, margin_cross_end = 0;
  bool auto_main_start = false, auto_main_end = false, auto_cross_start = false, auto_cross_end = false;
  bool frozen = false;
  bool min_pending = false;  // automatic minimum not measured yet
  float min_floor = 0;
  Opt specified;
  float cross = 0;     // border-box cross size
  float baseline = 0;  // from the item's border-box top (its bottom when it has none)
  Align align = Align::stretch;
  float main_pos = 0, cross_pos = 0;
  float outer_main() const { return target + margin_main_start + margin_main_end; }
  float outer_hypothetical() const { return hypothetical + margin_main_start + margin_main_end; }
  float outer_cross() const { return cross + margin_cross_start + margin_cross_end; }
};

float clampf(float v, float lo, float hi) { return std::max(lo, std::min(v, hi)); }

class Engine {
 public:
  Engine(std::vector<Node>& nodes, float rem, TextSystem& text)
      : nodes_(nodes), rem_(rem), text_(text), cache_(nodes.size()), text_memo_(nodes.size()), rel_(nodes.size()) {}

  void run(Size viewport) {
    if (nodes_.empty()) return;
    Request root{
        viewport.width, viewport.height, Available::definite(viewport.width), Available::definite(viewport.height),
        viewport.width, viewport.height};
    // The root fills the viewport unless it sets its own size.
    const Style& s = nodes_[0].style;
    Opt w = resolve(s.width, viewport.width), h = resolve(s.height, viewport.height);
    root.width = w ? w : Opt(viewport.width);
    root.height = h ? h : Opt(viewport.height);
    Measured m = compute(0, root, true);
    nodes_[0].bounds = {{0, 0}, m.size};
    place(0, {0, 0});
  }

 private:
  Opt resolve(const Length& l, Opt base) const {
    switch (l.kind) {
      case Length::Kind::px: return l.value;
      case Length::Kind::rem: return l.value * rem_;
      case Length::Kind::percent: return base ? Opt(l.value * *base) : std::nullopt;
      case Length::Kind::automatic: return std::nullopt;
    }
    return std::nullopt;
  }
  float resolve_or(const Length& l, Opt base, float fallback) const { return resolve(l, base).value_or(fallback); }

  struct BoxEdges {
    float pl, pr, pt, pb;  // padding plus border
    float horizontal() const { return pl + pr; }
    float vertical() const { return pt + pb; }
  };
  BoxEdges edges(const Style& s, Opt parent_w) const {
    // Percent padding is a share of the containing block's width, on every side.
    return {resolve_or(s.padding.left, parent_w, 0) + s.border_widths.left,
            resolve_or(s.padding.right, parent_w, 0) + s.border_widths.right,
            resolve_or(s.padding.top, parent_w, 0) + s.border_widths.top,
            resolve_or(s.padding.bottom, parent_w, 0) + s.border_widths.bottom};
  }

  Measured compute(int n, const Request& given, bool perform) {
    // A known size makes the room in that axis irrelevant: one request, one cache entry.
    Request r = given;
    if (r.width) r.avail_w = Available::definite(*r.width);
    if (r.height) r.avail_h = Available::definite(*r.height);
    NodeCache& c = cache_[std::size_t(n)];
    if (!perform) {
      for (int i = 0; i < c.count; ++i)
        if (c.entries[i].request == r) return c.entries[i].result;
    }
    Measured m = compute_uncached(n, r, perform);
    c.entries[c.next] = {r, m};
    c.next = (c.next + 1) % NodeCache::slots;
    c.count = std::min(c.count + 1, NodeCache::slots);
    return m;
  }

  Measured compute_uncached(int n, const Request& r, bool perform) {
    Node& node = nodes_[n];
    const Style& s = node.style;
    BoxEdges e = edges(s, r.parent_w);
    float min_w = std::max(resolve_or(s.min_width, r.parent_w, 0), e.horizontal());
    float max_w = resolve_or(s.max_width, r.parent_w, infinity);
    float min_h = std::max(resolve_or(s.min_height, r.parent_h, 0), e.vertical());
    float max_h = resolve_or(s.max_height, r.parent_h, infinity);
    Opt width = r.width, height = r.height;
    if (!width && !r.content_only) width = resolve(s.width, r.parent_w);
    if (!height && !r.content_only) height = resolve(s.height, r.parent_h);
    if (width) width = std::max(clampf(*width, min_w, max_w), e.horizontal());
    if (height) height = std::max(clampf(*height, min_h, max_h), e.vertical());

    Measured content;
    if (node.element->kind() == ElementKind::text) {
      content = measure_text(n, width ? Opt(*width - e.horizontal()) : std::nullopt, r.avail_w.minus(e.horizontal()),
                             perform);
    } else if (s.display == Display::grid) {
      content = layout_grid(n, e, width, height, r, perform);
    } else if (!node.children.empty()) {
      content = layout_flex(n, e, width, height, r, perform, min_w, max_w, min_h, max_h);
    }
    Measured out;
    out.size.width =
        width ? *width : std::max(clampf(content.size.width + e.horizontal(), min_w, max_w), e.horizontal());
    out.size.height =
        height ? *height : std::max(clampf(content.size.height + e.vertical(), min_h, max_h), e.vertical());
    if (content.baseline) out.baseline = *content.baseline + e.pt;
    if (perform) {
      node.bounds.size = out.size;
      node.baseline = out.baseline_or_bottom();
      if (!node.children.empty()) layout_absolute(n, e, out.size, perform);
    }
    return out;
  }

  Measured measure_text(int n, Opt inner_width, Available avail, bool perform) {
    Node& node = nodes_[n];
    const std::string& content = text_of(node);
    bool wraps = node.text.white_space == WhiteSpace::normal;
    Opt wrap;
    if (inner_width) {
      wrap = *inner_width;
    } else if (avail.kind == Available::Kind::min_content) {
      float w = wraps ? text_.min_content_width(content, node.text) : text_.shaped_width(content, node.text);
      return {{w, lines_height(node, 1)}, lines_height(node, 1)};
    } else if (avail.kind == Available::Kind::definite) {
      wrap = avail.value;
    }
    if (!wraps && !inner_width) wrap.reset();
    auto& memo = text_memo_[std::size_t(n)];
    std::shared_ptr<TextLayout> layout;
    for (auto& [w, l] : memo)
      if (w == wrap) layout = l;
    if (!layout) {
      layout = text_.layout(content, node.text, wrap, highlights_of(node));
      if (memo.size() < 4) memo.emplace_back(wrap, layout);
    }
    Size size = layout->size();
    if (inner_width && wraps) size.width = std::min(size.width, *inner_width);
    if (!inner_width && avail.kind == Available::Kind::definite && wraps)
      size.width = std::min(size.width, avail.value);
    if (perform || inner_width) node.text_layout = layout;
    return {size, layout->baseline()};
  }
  float lines_height(const Node& node, int lines) const { return node.text.resolved_line_height() * lines; }

  static const std::string& text_of(const Node& n) { return n.element->text_content(); }
  static std::span<const Highlight> highlights_of(const Node& n) { return n.element->highlight_runs(); }

  // Sizes of one flex item along the container's axes.
  Request child_request(Opt w, Opt h, Available aw, Available ah, Opt cb_w, Opt cb_h) const {
    return {w, h, aw, ah, cb_w, cb_h};
  }

  Measured layout_flex(int n, const BoxEdges& e, Opt width, Opt height, const Request& r, bool perform, float min_w,
                       float max_w, float min_h, float max_h) {
    Node& node = nodes_[n];
    const Style& s = node.style;
    bool row = s.display == Display::flex && s.direction == FlexDirection::row;
    bool wrap = s.display == Display::flex && s.wrap == FlexWrap::wrap;
    bool block = s.display == Display::block;

    Opt inner_w = width ? Opt(*width - e.horizontal()) : std::nullopt;
    Opt inner_h = height ? Opt(*height - e.vertical()) : std::nullopt;
    Available avail_w = inner_w ? Available::definite(*inner_w) : r.avail_w.minus(e.horizontal());
    Available avail_h = inner_h ? Available::definite(*inner_h) : r.avail_h.minus(e.vertical());
    // Percentages of children resolve against the definite inner size only.
    Opt cb_w = inner_w, cb_h = inner_h;
    float main_gap = resolve_or(row ? s.column_gap : s.row_gap, row ? cb_w : cb_h, 0);
    float cross_gap = resolve_or(row ? s.row_gap : s.column_gap, row ? cb_h : cb_w, 0);
    Opt inner_main = row ? inner_w : inner_h;
    Opt inner_cross = row ? inner_h : inner_w;
    Available avail_main = row ? avail_w : avail_h;
    Available avail_cross = row ? avail_h : avail_w;

    std::vector<Item> items;
    for (int c : node.children) {
      const Style& cs = nodes_[c].style;
      if (cs.display == Display::none || cs.position == Position::absolute) continue;
      Item it{c};
      const Edges<Length>& m = cs.margin;
      auto margin = [&](const Length& l, bool& is_auto) {
        is_auto = l.is_auto();
        return resolve_or(l, cb_w, 0);
      };
      if (row) {
        it.margin_main_start = margin(m.left, it.auto_main_start);
        it.margin_main_end = margin(m.right, it.auto_main_end);
        it.margin_cross_start = margin(m.top, it.auto_cross_start);
        it.margin_cross_end = margin(m.bottom, it.auto_cross_end);
      } else {
        it.margin_main_start = margin(m.top, it.auto_main_start);
        it.margin_main_end = margin(m.bottom, it.auto_main_end);
        it.margin_cross_start = margin(m.left, it.auto_cross_start);
        it.margin_cross_end = margin(m.right, it.auto_cross_end);
      }
      it.align = cs.align_self.value_or(s.align_items);
      if (block) it.align = Align::stretch;
      if (it.align == Align::baseline && !row) it.align = Align::start;
      items.push_back(it);
    }

    // Cross size a stretched child gets while measuring its main size (columns need the width).
    auto stretched_cross = [&](const Item& it) -> Opt {
      const Style& cs = nodes_[it.node].style;
      const Length& cross_len = row ? cs.height : cs.width;
      if (!inner_cross || it.align != Align::stretch || !cross_len.is_auto() || it.auto_cross_start ||
          it.auto_cross_end)
        return std::nullopt;
      if (wrap) return std::nullopt;
      return std::max(0.f, *inner_cross - it.margin_cross_start - it.margin_cross_end);
    };
    // A row measures its items' widths without the stretched height (it hardly ever changes a
    // width, and keeping the request the same in measuring and final passes lets the cache
    // answer); a column needs the width to measure heights.
    auto measure_main = [&](const Item& it, Available mode, bool content_only = false) {
      Opt cross = row ? std::nullopt : stretched_cross(it);
      if (content_only && !cross)
        cross = resolve(row ? nodes_[it.node].style.height : nodes_[it.node].style.width, row ? cb_h : cb_w);
      Available cross_avail = cross ? Available::definite(*cross) : avail_cross;
      Request q = row ? child_request(std::nullopt, cross, mode, cross_avail, cb_w, cb_h)
                      : child_request(cross, std::nullopt, cross_avail, mode, cb_w, cb_h);
      q.content_only = content_only;
      Measured m = compute(it.node, q, false);
      return row ? m.size.width : m.size.height;
    };

    for (auto& it : items) {
      const Style& cs = nodes_[it.node].style;
      const Length& main_len = row ? cs.width : cs.height;
      const Length& min_len = row ? cs.min_width : cs.min_height;
      const Length& max_len = row ? cs.max_width : cs.max_height;
      Opt specified = resolve(main_len, inner_main);
      Opt basis = block ? std::nullopt : resolve(cs.basis, inner_main);
      if (basis) {
        it.base = *basis;
      } else if (specified) {
        it.base = *specified;
      } else {
        Available mode =
            avail_main.kind == Available::Kind::min_content ? Available::min_content() : Available::max_content();
        if (block && avail_main.kind == Available::Kind::definite) mode = avail_main;
        it.base = measure_main(it, mode);
      }
      BoxEdges ce = edges(cs, cb_w);
      float floor = row ? ce.horizontal() : ce.vertical();
      Opt min_set = resolve(min_len, inner_main);
      it.min_floor = floor;
      it.specified = specified;
      if (min_set) {
        it.min_main = *min_set;
      } else if (!block && (row ? cs.overflow_x : cs.overflow_y) == Overflow::visible) {
        // The automatic minimum: no smaller than the content's min-content size (capped by a
        // specified size), which `min-width: 0` turns off. A base taken from the content or
        // from the specified size is never below it, so there it matters only when the line
        // shrinks: measured then.
        if (basis) {
          float content_min = measure_main(it, Available::min_content(), true);
          it.min_main = specified ? std::min(content_min, *specified) : content_min;
        } else {
          it.min_pending = true;
          it.min_main = 0;
        }
      } else {
        it.min_main = 0;
      }
      it.min_main = std::max(it.min_main, floor);
      it.max_main = resolve(max_len, inner_main).value_or(infinity);
      it.hypothetical = clampf(it.base, it.min_main, it.max_main);
      it.base = std::max(it.base, floor);
    }

    // Main size of the container when it has none: the sum (or, when wrapping under a min-content
    // constraint, the largest) of the items' contributions.
    float main_size;
    if (inner_main) {
      main_size = *inner_main;
    } else {
      float sum = 0, largest = 0;
      for (auto& it : items) {
        sum += it.outer_hypothetical();
        largest = std::max(largest, it.outer_hypothetical());
      }
      if (!items.empty()) sum += main_gap * float(items.size() - 1);
      if (wrap && avail_main.kind == Available::Kind::definite)
        main_size = std::min(sum, std::max(largest, avail_main.value));
      else if (wrap && avail_main.kind == Available::Kind::min_content)
        main_size = largest;
      else
        main_size = sum;
      float pb = row ? e.horizontal() : e.vertical();
      float lo = row ? min_w : min_h, hi = row ? max_w : max_h;
      main_size = std::max(clampf(main_size + pb, lo, hi), pb) - pb;
    }

    // Lines.
    std::vector<std::pair<std::size_t, std::size_t>> lines;
    {
      std::size_t start = 0;
      float used = 0;
      for (std::size_t i = 0; i < items.size(); ++i) {
        float add = items[i].outer_hypothetical() + (i > start ? main_gap : 0);
        if (wrap && i > start && used + add > main_size + 0.001f) {
          lines.emplace_back(start, i);
          start = i;
          used = items[i].outer_hypothetical();
        } else {
          used += add;
        }
      }
      if (start < items.size() || items.empty()) lines.emplace_back(start, items.size());
    }

    for (auto [a, b] : lines) {
      float used = main_gap * float(b - a > 0 ? b - a - 1 : 0);
      for (std::size_t i = a; i < b; ++i) used += items[i].outer_hypothetical();
      if (used > main_size)
        for (std::size_t i = a; i < b; ++i)
          if (items[i].min_pending) {
            Item& it = items[i];
            float content_min = measure_main(it, Available::min_content(), true);
            it.min_main = std::max(it.specified ? std::min(content_min, *it.specified) : content_min, it.min_floor);
            it.hypothetical = clampf(it.base, it.min_main, it.max_main);
          }
      resolve_flexible(items, a, b, main_size, main_gap);
    }

    // Cross sizes.
    std::vector<float> line_cross(lines.size(), 0.f), line_baseline(lines.size(), 0.f);
    std::vector<bool> child_has_baseline(items.size(), false);
    for (std::size_t li = 0; li < lines.size(); ++li) {
      float max_ascent = 0, max_descent = 0, max_outer = 0;
      for (std::size_t i = lines[li].first; i < lines[li].second; ++i) {
        Item& it = items[i];
        // Rows measure the content height and stretch afterwards.
        Opt cross = row ? std::nullopt : stretched_cross(it);
        Available cross_avail = cross ? Available::definite(*cross) : row ? Available::max_content() : avail_cross;
        Request q = row ? child_request(it.target, cross, Available::definite(it.target), cross_avail, cb_w, cb_h)
                        : child_request(cross, it.target, cross_avail, Available::definite(it.target), cb_w, cb_h);
        Measured m = compute(it.node, q, false);
        it.cross = row ? m.size.height : m.size.width;
        it.baseline = m.baseline_or_bottom();
        child_has_baseline[i] = m.baseline.has_value();
        if (it.align == Align::baseline) {
          float ascent = it.margin_cross_start + it.baseline;
          max_ascent = std::max(max_ascent, ascent);
          max_descent = std::max(max_descent, it.outer_cross() - ascent);
        } else {
          max_outer = std::max(max_outer, it.outer_cross());
        }
      }
      line_cross[li] = std::max(max_outer, max_ascent + max_descent);
      line_baseline[li] = max_ascent;
    }
    float cross_size;
    if (inner_cross && lines.size() == 1 && !wrap) {
      line_cross[0] = *inner_cross;
      cross_size = *inner_cross;
    } else {
      float sum = 0;
      for (float c : line_cross) sum += c;
      sum += cross_gap * float(lines.size() > 0 ? lines.size() - 1 : 0);
      if (inner_cross) {
        // Lines share the free cross space (align-content: normal stretches them).
        float free = *inner_cross - sum;
        if (free > 0 && !lines.empty())
          for (float& c : line_cross) c += free / float(lines.size());
        cross_size = *inner_cross;
      } else {
        float pb = row ? e.vertical() : e.horizontal();
        float lo = row ? min_h : min_w, hi = row ? max_h : max_w;
        cross_size = std::max(clampf(sum + pb, lo, hi), pb) - pb;
        if (lines.size() == 1 && !wrap) line_cross[0] = cross_size;
      }
    }

    // Stretch, then place.
    float container_baseline = 0;
    bool baseline_found = false, baseline_from_aligned = false;
    float cross_cursor = 0;
    for (std::size_t li = 0; li < lines.size(); ++li) {
      auto [a, b] = lines[li];
      float used = 0;
      int auto_margins = 0;
      for (std::size_t i = a; i < b; ++i) {
        Item& it = items[i];
        used += it.outer_main();
        auto_margins += int(it.auto_main_start) + int(it.auto_main_end);
        const Style& cs = nodes_[it.node].style;
        const Length& cross_len = row ? cs.height : cs.width;
        if (it.align == Align::stretch && cross_len.is_auto() && !it.auto_cross_start && !it.auto_cross_end) {
          const Length& lo = row ? cs.min_height : cs.min_width;
          const Length& hi = row ? cs.max_height : cs.max_width;
          float v = line_cross[li] - it.margin_cross_start - it.margin_cross_end;
          it.cross = clampf(v, resolve_or(lo, row ? cb_h : cb_w, 0), resolve_or(hi, row ? cb_h : cb_w, infinity));
        }
      }
      if (b > a) used += main_gap * float(b - a - 1);
      float free = main_size - used;
      float offset = 0, gap = main_gap;
      if (auto_margins > 0) {
        float each = free > 0 ? free / float(auto_margins) : 0;
        for (std::size_t i = a; i < b; ++i) {
          if (items[i].auto_main_start) items[i].margin_main_start = each;
          if (items[i].auto_main_end) items[i].margin_main_end = each;
        }
      } else {
        switch (s.justify) {
          case Justify::start: break;
          case Justify::end: offset = free; break;
          case Justify::center: offset = free / 2; break;
          case Justify::space_between:
            if (free > 0 && b - a > 1) gap += free / float(b - a - 1);
            break;
        }
      }
      float cursor = offset;
      for (std::size_t i = a; i < b; ++i) {
        Item& it = items[i];
        it.main_pos = cursor + it.margin_main_start;
        cursor += it.outer_main() + gap;
        float slack = line_cross[li] - it.outer_cross();
        float pos = it.margin_cross_start;
        if (it.auto_cross_start || it.auto_cross_end) {
          int count = int(it.auto_cross_start) + int(it.auto_cross_end);
          float each = slack > 0 ? slack / float(count) : 0;
          if (it.auto_cross_start) pos += each;
        } else {
          switch (it.align) {
            case Align::start:
            case Align::stretch: break;
            case Align::end: pos += slack; break;
            case Align::center: pos += slack / 2; break;
            case Align::baseline: pos = line_baseline[li] - it.baseline; break;
          }
        }
        it.cross_pos = cross_cursor + pos;
        // The container's baseline: its first line's first baseline-aligned item, else its
        // first item (rows); the first item (columns).
        // Blocks have a baseline only from text inside; flex containers synthesize one from
        // their first item's border box.
        if (li == 0 && (!block || child_has_baseline[i])) {
          float here = row ? it.cross_pos + it.baseline : it.main_pos + it.baseline;
          bool aligned = row && it.align == Align::baseline;
          if (!baseline_found || (aligned && !baseline_from_aligned)) {
            container_baseline = here;
            baseline_from_aligned = aligned;
          }
          baseline_found = true;
        }
      }
      cross_cursor += line_cross[li] + cross_gap;
    }

    if (perform) {
      float content_main = 0, content_cross = 0;
      for (auto& it : items) {
        float w = row ? it.target : it.cross, h = row ? it.cross : it.target;
        compute(it.node, child_request(w, h, Available::definite(w), Available::definite(h), cb_w, cb_h), true);
        float x = row ? it.main_pos : it.cross_pos, y = row ? it.cross_pos : it.main_pos;
        rel_[it.node] = {e.pl + x, e.pt + y};
        content_main = std::max(content_main, it.main_pos + it.target + it.margin_main_end);
        content_cross = std::max(content_cross, it.cross_pos + it.cross + it.margin_cross_end);
      }
      node.content_size = row ? Size{content_main, content_cross} : Size{content_cross, content_main};
    }
    Measured out;
    out.size = row ? Size{main_size, cross_size} : Size{cross_size, main_size};
    if (baseline_found) out.baseline = container_baseline;
    return out;
  }

  // CSS's resolution of flexible lengths for the items [a, b) of one line.
  void resolve_flexible(std::vector<Item>& items, std::size_t a, std::size_t b, float main_size, float gap) {
    if (a == b) return;
    float gaps = gap * float(b - a - 1);
    float sum_hypo = gaps;
    for (std::size_t i = a; i < b; ++i) sum_hypo += items[i].outer_hypothetical();
    bool growing = sum_hypo < main_size;
    for (std::size_t i = a; i < b; ++i) {
      Item& it = items[i];
      const Style& cs = nodes_[it.node].style;
      float factor = growing ? cs.grow : cs.shrink;
      it.target = it.hypothetical;
      it.frozen = factor == 0 || (growing && it.base > it.hypothetical) || (!growing && it.base < it.hypothetical);
    }
    auto free_space = [&] {
      float used = gaps;
      for (std::size_t i = a; i < b; ++i) {
        const Item& it = items[i];
        used += (it.frozen ? it.target : it.base) + it.margin_main_start + it.margin_main_end;
      }
      return main_size - used;
    };
    float initial_free = free_space();
    for (int round = 0; round < 64; ++round) {
      bool any = false;
      float factors = 0;
      for (std::size_t i = a; i < b; ++i)
        if (!items[i].frozen) {
          any = true;
          const Style& cs = nodes_[items[i].node].style;
          factors += growing ? cs.grow : cs.shrink;
        }
      if (!any) break;
      float remaining = free_space();
      if (factors < 1) {
        float scaled = initial_free * factors;
        if (std::abs(scaled) < std::abs(remaining)) remaining = scaled;
      }
      if (growing) {
        for (std::size_t i = a; i < b; ++i)
          if (!items[i].frozen)
            items[i].target = items[i].base + remaining * nodes_[items[i].node].style.grow / factors;
      } else {
        float scaled_sum = 0;
        for (std::size_t i = a; i < b; ++i)
          if (!items[i].frozen) scaled_sum += nodes_[items[i].node].style.shrink * items[i].base;
        for (std::size_t i = a; i < b; ++i)
          if (!items[i].frozen) {
            float ratio = scaled_sum > 0 ? nodes_[items[i].node].style.shrink * items[i].base / scaled_sum : 0;
            items[i].target = items[i].base + remaining * ratio;
          }
      }
      float violation = 0;
      std::vector<float> fixes(b - a, 0.f);
      for (std::size_t i = a; i < b; ++i) {
        Item& it = items[i];
        if (it.frozen) continue;
        float clamped = clampf(it.target, it.min_main, it.max_main);
        fixes[i - a] = clamped - it.target;
        violation += clamped - it.target;
        it.target = clamped;
      }
      for (std::size_t i = a; i < b; ++i) {
        Item& it = items[i];
        if (it.frozen) continue;
        float fix = fixes[i - a];
        if (violation == 0 || (violation > 0 && fix > 0) || (violation < 0 && fix < 0)) it.frozen = true;
      }
    }
  }

  Measured layout_grid(int n, const BoxEdges& e, Opt width, Opt height, const Request& r, bool perform) {
    Node& node = nodes_[n];
    const Style& s = node.style;
    int columns = std::max(1, s.grid_columns);
    Opt inner_w = width ? Opt(*width - e.horizontal()) : std::nullopt;
    Opt inner_h = height ? Opt(*height - e.vertical()) : std::nullopt;
    float col_gap = resolve_or(s.column_gap, inner_w, 0), row_gap = resolve_or(s.row_gap, inner_h, 0);
    std::vector<int> kids;
    for (int c : node.children)
      if (nodes_[c].style.display != Display::none && nodes_[c].style.position != Position::absolute) kids.push_back(c);
    float col_w;
    if (inner_w) {
      col_w = std::max(0.f, (*inner_w - col_gap * float(columns - 1)) / float(columns));
    } else {
      col_w = 0;
      Available mode =
          r.avail_w.kind == Available::Kind::min_content ? Available::min_content() : Available::max_content();
      for (int c : kids)
        col_w = std::max(
            col_w, compute(c, {std::nullopt, std::nullopt, mode, Available::max_content(), inner_w, inner_h}, false)
                       .size.width);
    }
    float y = 0;
    std::vector<float> row_heights;
    for (std::size_t i = 0; i < kids.size(); i += std::size_t(columns)) {
      float rh = 0;
      for (std::size_t j = i; j < std::min(kids.size(), i + std::size_t(columns)); ++j) {
        // Items stretch over their cell unless they set their own size.
        Opt w = resolve(nodes_[std::size_t(kids[j])].style.width, col_w);
        float cell_w = w.value_or(col_w);
        Request q{cell_w, std::nullopt, Available::definite(cell_w), Available::max_content(), inner_w, inner_h};
        rh = std::max(rh, compute(kids[j], q, false).size.height);
      }
      row_heights.push_back(rh);
    }
    for (std::size_t ri = 0; ri < row_heights.size(); ++ri) {
      for (std::size_t j = ri * std::size_t(columns); j < std::min(kids.size(), (ri + 1) * std::size_t(columns)); ++j) {
        if (perform) {
          float x = float(j - ri * std::size_t(columns)) * (col_w + col_gap);
          const Style& ks = nodes_[std::size_t(kids[j])].style;
          float w = resolve(ks.width, col_w).value_or(col_w);
          float h = resolve(ks.height, row_heights[ri]).value_or(row_heights[ri]);
          compute(kids[j], {w, h, Available::definite(w), Available::definite(h), inner_w, inner_h}, true);
          rel_[kids[j]] = {e.pl + x, e.pt + y};
        }
      }
      y += row_heights[ri] + (ri + 1 < row_heights.size() ? row_gap : 0);
    }
    float w = inner_w ? *inner_w : col_w * float(columns) + col_gap * float(columns - 1);
    if (perform) node.content_size = {w, y};
    return {{w, y}, std::nullopt};
  }

  // Absolutely placed children: against the padding box, with px, % and negative insets.
  void layout_absolute(int n, const BoxEdges& e, Size size, bool perform) {
    Node& node = nodes_[n];
    const Style& s = node.style;
    float cb_w = size.width - s.border_widths.left - s.border_widths.right;
    float cb_h = size.height - s.border_widths.top - s.border_widths.bottom;
    for (int c : node.children) {
      const Style& cs = nodes_[c].style;
      if (cs.display == Display::none || cs.position != Position::absolute) continue;
      Opt l = resolve(cs.inset.left, cb_w), rt = resolve(cs.inset.right, cb_w);
      Opt t = resolve(cs.inset.top, cb_h), b = resolve(cs.inset.bottom, cb_h);
      float ml = resolve_or(cs.margin.left, cb_w, 0), mr = resolve_or(cs.margin.right, cb_w, 0);
      float mt = resolve_or(cs.margin.top, cb_w, 0), mb = resolve_or(cs.margin.bottom, cb_w, 0);
      Opt w = resolve(cs.width, cb_w), h = resolve(cs.height, cb_h);
      if (!w && l && rt) w = std::max(0.f, cb_w - *l - *rt - ml - mr);
      if (!h && t && b) h = std::max(0.f, cb_h - *t - *b - mt - mb);
      Available aw = w ? Available::definite(*w) : Available::definite(std::max(0.f, cb_w - l.value_or(0) - ml - mr));
      Available ah = h ? Available::definite(*h) : Available::max_content();
      Measured m = compute(c, {w, h, aw, ah, cb_w, cb_h}, false);
      float fw = m.size.width, fh = m.size.height;
      compute(c, {fw, fh, Available::definite(fw), Available::definite(fh), cb_w, cb_h}, perform);
      float x = l ? *l + ml : rt ? cb_w - *rt - fw - mr : e.pl - s.border_widths.left + ml;
      float y = t ? *t + mt : b ? cb_h - *b - fh - mb : e.pt - s.border_widths.top + mt;
      rel_[c] = {s.border_widths.left + x, s.border_widths.top + y};
    }
  }

  // Turns relative positions into window coordinates; relative offsets and scrolling apply here.
  void place(int n, Point origin) {
    Node& node = nodes_[n];
    const Style& s = node.style;
    if (s.position == Position::relative && n != 0) {
      // Percent offsets are shares of the parent's content box.
      Opt parent_w, parent_h;
      if (node.parent >= 0) {
        const Node& p = nodes_[std::size_t(node.parent)];
        Opt grand_w = p.parent >= 0 ? Opt(nodes_[std::size_t(p.parent)].bounds.size.width) : std::nullopt;
        BoxEdges pe = edges(p.style, grand_w);
        parent_w = std::max(0.f, p.bounds.size.width - pe.horizontal());
        parent_h = std::max(0.f, p.bounds.size.height - pe.vertical());
      }
      Opt l = resolve(s.inset.left, parent_w), r = resolve(s.inset.right, parent_w);
      Opt t = resolve(s.inset.top, parent_h), b = resolve(s.inset.bottom, parent_h);
      origin.x += l ? *l : r ? -*r : 0;
      origin.y += t ? *t : b ? -*b : 0;
    }
    node.bounds.origin = origin;
    Point shift = node.scroll_offset;
    for (int c : node.children) {
      if (nodes_[c].style.display == Display::none) {
        nodes_[c].bounds = {origin, {0, 0}};
        continue;
      }
      Point rel = rel_[c];
      bool scrolls = nodes_[c].style.position != Position::absolute;
      place(c, {origin.x + rel.x + (scrolls ? shift.x : 0), origin.y + rel.y + (scrolls ? shift.y : 0)});
    }
  }

  std::vector<Node>& nodes_;
  float rem_;
  TextSystem& text_;
  std::vector<NodeCache> cache_;
  std::vector<std::vector<std::pair<Opt, std::shared_ptr<TextLayout>>>> text_memo_;
  std::vector<Point> rel_;
};

}  // namespace

void layout_tree(std::vector<Node>& nodes, Size viewport, float rem_size, TextSystem& text) {
  Engine(nodes, rem_size, text).run(viewport);
}

}  // namespace corvane::ui
