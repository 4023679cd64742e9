#pragma once

#include <corvane/ui/color.hpp>
#include <corvane/ui/geometry.hpp>

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace corvane::ui {

// A length as styles write it: pixels, rems (of the window's root font size), a share of the
// containing box, or automatic.
struct Length {
  enum class Kind : unsigned char { automatic, px, rem, percent };
  Kind kind = Kind::automatic;
  float value = 0;
  bool is_auto() const { return kind == Kind::automatic; }
  friend bool operator==(const Length&, const Length&) = default;
};
inline Length px(float v) { return {Length::Kind::px, v}; }
inline Length rems(float v) { return {Length::Kind::rem, v}; }
// A fraction of the containing box: relative(0.5) is 50 %.
inline Length relative(float fraction) { return {Length::Kind::percent, fraction}; }
inline Length percent(float v) { return {Length::Kind::percent, v / 100.f}; }
inline Length auto_length() { return {}; }

enum class Display : unsigned char { block, flex, grid, none };
enum class Position : unsigned char { relative, absolute };
enum class FlexDirection : unsigned char { row, column };
enum class FlexWrap : unsigned char { no_wrap, wrap };
enum class Align : unsigned char { start, center, end, baseline, stretch };
enum class Justify : unsigned char { start, center, end, space_between };
enum class Overflow : unsigned char { visible, hidden, scroll };
enum class Cursor : unsigned char { arrow, pointing_hand, ibeam, resize_left_right, resize_up_down, not_allowed, grab };
enum class TextAlign : unsigned char { left, center, right };
enum class WhiteSpace : unsigned char { normal, nowrap };

struct ColorStop {
  Hsla color;
  float percentage = 0;  // 0..1 along the gradient line
  friend bool operator==(const ColorStop&, const ColorStop&) = default;
};

// A two-stop linear gradient; the angle is CSS's: 0 points up, 90 right, 180 down.
struct LinearGradient {
  float angle = 180;
  ColorStop from;
  ColorStop to;
  friend bool operator==(const LinearGradient&, const LinearGradient&) = default;
};
inline LinearGradient linear_gradient(float angle, ColorStop from, ColorStop to) { return {angle, from, to}; }

using Fill = std::variant<Hsla, LinearGradient>;

struct BoxShadow {
  Hsla color;
  Point offset;
  float blur = 0;
  float spread = 0;
  bool inset = false;
  friend bool operator==(const BoxShadow&, const BoxShadow&) = default;
};

// Text properties a box hands down to its text; unset fields inherit.
struct TextStyleRefinement {
  std::optional<std::string> family;
  std::optional<Length> size;
  std::optional<float> weight;
  std::optional<Length> line_height;  // px or rem, or percent as a multiple of the size
  std::optional<Hsla> color;
  std::optional<bool> italic;
  std::optional<bool> underline;
  std::optional<WhiteSpace> white_space;
  std::optional<bool> ellipsis;
  std::optional<TextAlign> align;
};

// Resolved text style of one text element.
struct TextStyle {
  std::string family = "Geist";
  float size = 16;  // px
  float weight = 400;
  float line_height = 0;             // px; 0 uses the factor
  float line_height_factor = 1.25f;  // times the size, when no px height is set
  Hsla color = black();
  bool italic = false;
  bool underline = false;
  WhiteSpace white_space = WhiteSpace::normal;
  bool ellipsis = false;
  TextAlign align = TextAlign::left;
  float resolved_line_height() const { return line_height > 0 ? line_height : size * line_height_factor; }
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

struct Style {
  Display display = Display::block;
  Position position = Position::relative;
  FlexDirection direction = FlexDirection::row;
  FlexWrap wrap = FlexWrap::no_wrap;
  Align align_items = Align::stretch;
  std::optional<Align> align_self;
  Justify justify = Justify::start;
  float grow = 0;
  float shrink = 1;
  Length basis;
  int grid_columns = 0;

  Length width, height;
  Length min_width, min_height;  // automatic: the content-based minimum of flex items
  Length max_width, max_height;  // automatic: none
  Edges<Length> margin = Edges<Length>::all(px(0));
  Edges<Length> padding = Edges<Length>::all(px(0));
  Edges<Length> inset;  // automatic sides are unset
  Edges<float> border_widths;
  Length column_gap = px(0);
  Length row_gap = px(0);

  Overflow overflow_x = Overflow::visible;
  Overflow overflow_y = Overflow::visible;
  Corners<float> radii;
  Hsla border_color = transparent_black();
  std::optional<Fill> background;
  std::vector<BoxShadow> shadows;
  float opacity = 1;
  std::optional<Cursor> cursor;
  TextStyleRefinement text;
};

// The fluent setters shared by elements and by the partial styles of state slots.
template <class Self>
class Styled {
 public:
  Self& flex() & {
    return set([](Style& s) { s.display = Display::flex; });
  }
  Self&& flex() && { return std::move(this->flex()); }
  Self& flex_row() & {
    return set([](Style& s) { s.display = Display::flex, s.direction = FlexDirection::row; });
  }
  Self&& flex_row() && { return std::move(this->flex_row()); }
  Self& flex_col() & {
    return set([](Style& s) { s.display = Display::flex, s.direction = FlexDirection::column; });
  }
  Self&& flex_col() && { return std::move(this->flex_col()); }
  Self& flex_wrap() & {
    return set([](Style& s) { s.wrap = FlexWrap::wrap; });
  }
  Self&& flex_wrap() && { return std::move(this->flex_wrap()); }
  Self& grid(int columns) & {
    return set([=](Style& s) { s.display = Display::grid, s.grid_columns = columns; });
  }
  Self&& grid(int columns) && { return std::move(this->grid(std::move(columns))); }
  Self& hidden() & {
    return set([](Style& s) { s.display = Display::none; });
  }
  Self&& hidden() && { return std::move(this->hidden()); }
  Self& flex_grow(float v = 1) & {
    return set([=](Style& s) { s.grow = v; });
  }
  Self&& flex_grow(float v = 1) && { return std::move(this->flex_grow(std::move(v))); }
  Self& flex_shrink(float v = 1) & {
    return set([=](Style& s) { s.shrink = v; });
  }
  Self&& flex_shrink(float v = 1) && { return std::move(this->flex_shrink(std::move(v))); }
  Self& flex_none() & {
    return set([](Style& s) { s.grow = 0, s.shrink = 0; });
  }
  Self&& flex_none() && { return std::move(this->flex_none()); }
  // flex: 1 1 0 — grows from nothing.
  Self& flex_1() & {
    return set([](Style& s) { s.grow = 1, s.shrink = 1, s.basis = px(0); });
  }
  Self&& flex_1() && { return std::move(this->flex_1()); }
  Self& flex_basis(Length v) & {
    return set([=](Style& s) { s.basis = v; });
  }
  Self&& flex_basis(Length v) && { return std::move(this->flex_basis(std::move(v))); }

  Self& items_start() & {
    return set([](Style& s) { s.align_items = Align::start; });
  }
  Self&& items_start() && { return std::move(this->items_start()); }
  Self& items_center() & {
    return set([](Style& s) { s.align_items = Align::center; });
  }
  Self&& items_center() && { return std::move(this->items_center()); }
  Self& items_end() & {
    return set([](Style& s) { s.align_items = Align::end; });
  }
  Self&& items_end() && { return std::move(this->items_end()); }
  Self& items_baseline() & {
    return set([](Style& s) { s.align_items = Align::baseline; });
  }
  Self&& items_baseline() && { return std::move(this->items_baseline()); }
  Self& items_stretch() & {
    return set([](Style& s) { s.align_items = Align::stretch; });
  }
  Self&& items_stretch() && { return std::move(this->items_stretch()); }
  Self& self(Align a) & {
    return set([=](Style& s) { s.align_self = a; });
  }
  Self&& self(Align a) && { return std::move(this->self(std::move(a))); }
  Self& justify_start() & {
    return set([](Style& s) { s.justify = Justify::start; });
  }
  Self&& justify_start() && { return std::move(this->justify_start()); }
  Self& justify_center() & {
    return set([](Style& s) { s.justify = Justify::center; });
  }
  Self&& justify_center() && { return std::move(this->justify_center()); }
  Self& justify_end() & {
    return set([](Style& s) { s.justify = Justify::end; });
  }
  Self&& justify_end() && { return std::move(this->justify_end()); }
  Self& justify_between() & {
    return set([](Style& s) { s.justify = Justify::space_between; });
  }
  Self&& justify_between() && { return std::move(this->justify_between()); }

  Self& w(Length v) & {
    return set([=](Style& s) { s.width = v; });
  }
  Self&& w(Length v) && { return std::move(this->w(std::move(v))); }
  Self& h(Length v) & {
    return set([=](Style& s) { s.height = v; });
  }
  Self&& h(Length v) && { return std::move(this->h(std::move(v))); }
  Self& size(Length v) & {
    return set([=](Style& s) { s.width = v, s.height = v; });
  }
  Self&& size(Length v) && { return std::move(this->size(std::move(v))); }
  Self& w_full() & { return w(relative(1)); }
  Self&& w_full() && { return std::move(this->w_full()); }
  Self& h_full() & { return h(relative(1)); }
  Self&& h_full() && { return std::move(this->h_full()); }
  Self& size_full() & { return w_full().h_full(); }
  Self&& size_full() && { return std::move(this->size_full()); }
  Self& min_w(Length v) & {
    return set([=](Style& s) { s.min_width = v; });
  }
  Self&& min_w(Length v) && { return std::move(this->min_w(std::move(v))); }
  Self& min_h(Length v) & {
    return set([=](Style& s) { s.min_height = v; });
  }
  Self&& min_h(Length v) && { return std::move(this->min_h(std::move(v))); }
  Self& max_w(Length v) & {
    return set([=](Style& s) { s.max_width = v; });
  }
  Self&& max_w(Length v) && { return std::move(this->max_w(std::move(v))); }
  Self& max_h(Length v) & {
    return set([=](Style& s) { s.max_height = v; });
  }
  Self&& max_h(Length v) && { return std::move(this->max_h(std::move(v))); }

  Self& p(Length v) & {
    return set([=](Style& s) { s.padding = Edges<Length>::all(v); });
  }
  Self&& p(Length v) && { return std::move(this->p(std::move(v))); }
  Self& px_(Length v) & {
    return set([=](Style& s) { s.padding.left = v, s.padding.right = v; });
  }
  Self&& px_(Length v) && { return std::move(this->px_(std::move(v))); }
  Self& py(Length v) & {
    return set([=](Style& s) { s.padding.top = v, s.padding.bottom = v; });
  }
  Self&& py(Length v) && { return std::move(this->py(std::move(v))); }
  Self& pt(Length v) & {
    return set([=](Style& s) { s.padding.top = v; });
  }
  Self&& pt(Length v) && { return std::move(this->pt(std::move(v))); }
  Self& pr(Length v) & {
    return set([=](Style& s) { s.padding.right = v; });
  }
  Self&& pr(Length v) && { return std::move(this->pr(std::move(v))); }
  Self& pb(Length v) & {
    return set([=](Style& s) { s.padding.bottom = v; });
  }
  Self&& pb(Length v) && { return std::move(this->pb(std::move(v))); }
  Self& pl(Length v) & {
    return set([=](Style& s) { s.padding.left = v; });
  }
  Self&& pl(Length v) && { return std::move(this->pl(std::move(v))); }
  Self& m(Length v) & {
    return set([=](Style& s) { s.margin = Edges<Length>::all(v); });
  }
  Self&& m(Length v) && { return std::move(this->m(std::move(v))); }
  Self& mt(Length v) & {
    return set([=](Style& s) { s.margin.top = v; });
  }
  Self&& mt(Length v) && { return std::move(this->mt(std::move(v))); }
  Self& mr(Length v) & {
    return set([=](Style& s) { s.margin.right = v; });
  }
  Self&& mr(Length v) && { return std::move(this->mr(std::move(v))); }
  Self& mb(Length v) & {
    return set([=](Style& s) { s.margin.bottom = v; });
  }
  Self&& mb(Length v) && { return std::move(this->mb(std::move(v))); }
  Self& ml(Length v) & {
    return set([=](Style& s) { s.margin.left = v; });
  }
  Self&& ml(Length v) && { return std::move(this->ml(std::move(v))); }
  Self& mx_auto() & {
    return set([](Style& s) { s.margin.left = auto_length(), s.margin.right = auto_length(); });
  }
  Self&& mx_auto() && { return std::move(this->mx_auto()); }
  Self& gap(Length v) & {
    return set([=](Style& s) { s.column_gap = v, s.row_gap = v; });
  }
  Self&& gap(Length v) && { return std::move(this->gap(std::move(v))); }
  Self& gap_x(Length v) & {
    return set([=](Style& s) { s.column_gap = v; });
  }
  Self&& gap_x(Length v) && { return std::move(this->gap_x(std::move(v))); }
  Self& gap_y(Length v) & {
    return set([=](Style& s) { s.row_gap = v; });
  }
  Self&& gap_y(Length v) && { return std::move(this->gap_y(std::move(v))); }

  Self& relative_pos() & {
    return set([](Style& s) { s.position = Position::relative; });
  }
  Self&& relative_pos() && { return std::move(this->relative_pos()); }
  Self& absolute() & {
    return set([](Style& s) { s.position = Position::absolute; });
  }
  Self&& absolute() && { return std::move(this->absolute()); }
  Self& top(Length v) & {
    return set([=](Style& s) { s.inset.top = v; });
  }
  Self&& top(Length v) && { return std::move(this->top(std::move(v))); }
  Self& right(Length v) & {
    return set([=](Style& s) { s.inset.right = v; });
  }
  Self&& right(Length v) && { return std::move(this->right(std::move(v))); }
  Self& bottom(Length v) & {
    return set([=](Style& s) { s.inset.bottom = v; });
  }
  Self&& bottom(Length v) && { return std::move(this->bottom(std::move(v))); }
  Self& left(Length v) & {
    return set([=](Style& s) { s.inset.left = v; });
  }
  Self&& left(Length v) && { return std::move(this->left(std::move(v))); }
  Self& inset(Length v) & {
    return set([=](Style& s) { s.inset = Edges<Length>::all(v); });
  }
  Self&& inset(Length v) && { return std::move(this->inset(std::move(v))); }

  Self& overflow_hidden() & {
    return set([](Style& s) { s.overflow_x = s.overflow_y = Overflow::hidden; });
  }
  Self&& overflow_hidden() && { return std::move(this->overflow_hidden()); }
  Self& overflow_x_hidden() & {
    return set([](Style& s) { s.overflow_x = Overflow::hidden; });
  }
  Self&& overflow_x_hidden() && { return std::move(this->overflow_x_hidden()); }
  Self& overflow_y_hidden() & {
    return set([](Style& s) { s.overflow_y = Overflow::hidden; });
  }
  Self&& overflow_y_hidden() && { return std::move(this->overflow_y_hidden()); }
  Self& overflow_x_scroll() & {
    return set([](Style& s) { s.overflow_x = Overflow::scroll; });
  }
  Self&& overflow_x_scroll() && { return std::move(this->overflow_x_scroll()); }
  Self& overflow_y_scroll() & {
    return set([](Style& s) { s.overflow_y = Overflow::scroll; });
  }
  Self&& overflow_y_scroll() && { return std::move(this->overflow_y_scroll()); }

  Self& rounded(float r) & {
    return set([=](Style& s) { s.radii = Corners<float>::all(r); });
  }
  Self&& rounded(float r) && { return std::move(this->rounded(std::move(r))); }
  Self& rounded_corners(Corners<float> r) & {
    return set([=](Style& s) { s.radii = r; });
  }
  Self&& rounded_corners(Corners<float> r) && { return std::move(this->rounded_corners(std::move(r))); }
  Self& border(float w) & {
    return set([=](Style& s) { s.border_widths = Edges<float>::all(w); });
  }
  Self&& border(float w) && { return std::move(this->border(std::move(w))); }
  Self& border_t(float w) & {
    return set([=](Style& s) { s.border_widths.top = w; });
  }
  Self&& border_t(float w) && { return std::move(this->border_t(std::move(w))); }
  Self& border_r(float w) & {
    return set([=](Style& s) { s.border_widths.right = w; });
  }
  Self&& border_r(float w) && { return std::move(this->border_r(std::move(w))); }
  Self& border_b(float w) & {
    return set([=](Style& s) { s.border_widths.bottom = w; });
  }
  Self&& border_b(float w) && { return std::move(this->border_b(std::move(w))); }
  Self& border_l(float w) & {
    return set([=](Style& s) { s.border_widths.left = w; });
  }
  Self&& border_l(float w) && { return std::move(this->border_l(std::move(w))); }
  Self& border_color(Hsla c) & {
    return set([=](Style& s) { s.border_color = c; });
  }
  Self&& border_color(Hsla c) && { return std::move(this->border_color(std::move(c))); }
  Self& bg(Fill f) & {
    return set([f = std::move(f)](Style& s) { s.background = f; });
  }
  Self&& bg(Fill f) && { return std::move(this->bg(std::move(f))); }
  Self& shadow(std::vector<BoxShadow> list) & {
    return set([l = std::move(list)](Style& s) { s.shadows = l; });
  }
  Self&& shadow(std::vector<BoxShadow> list) && { return std::move(this->shadow(std::move(list))); }
  Self& opacity(float v) & {
    return set([=](Style& s) { s.opacity = v; });
  }
  Self&& opacity(float v) && { return std::move(this->opacity(std::move(v))); }
  Self& cursor(Cursor c) & {
    return set([=](Style& s) { s.cursor = c; });
  }
  Self&& cursor(Cursor c) && { return std::move(this->cursor(std::move(c))); }
  Self& cursor_pointer() & { return cursor(Cursor::pointing_hand); }
  Self&& cursor_pointer() && { return std::move(this->cursor_pointer()); }

  Self& font_family(std::string f) & {
    return set([f = std::move(f)](Style& s) { s.text.family = f; });
  }
  Self&& font_family(std::string f) && { return std::move(this->font_family(std::move(f))); }
  Self& text_size(Length v) & {
    return set([=](Style& s) { s.text.size = v; });
  }
  Self&& text_size(Length v) && { return std::move(this->text_size(std::move(v))); }
  Self& font_weight(float v) & {
    return set([=](Style& s) { s.text.weight = v; });
  }
  Self&& font_weight(float v) && { return std::move(this->font_weight(std::move(v))); }
  Self& line_height(Length v) & {
    return set([=](Style& s) { s.text.line_height = v; });
  }
  Self&& line_height(Length v) && { return std::move(this->line_height(std::move(v))); }
  Self& text_color(Hsla c) & {
    return set([=](Style& s) { s.text.color = c; });
  }
  Self&& text_color(Hsla c) && { return std::move(this->text_color(std::move(c))); }
  Self& italic() & {
    return set([](Style& s) { s.text.italic = true; });
  }
  Self&& italic() && { return std::move(this->italic()); }
  Self& underline() & {
    return set([](Style& s) { s.text.underline = true; });
  }
  Self&& underline() && { return std::move(this->underline()); }
  Self& whitespace_nowrap() & {
    return set([](Style& s) { s.text.white_space = WhiteSpace::nowrap; });
  }
  Self&& whitespace_nowrap() && { return std::move(this->whitespace_nowrap()); }
  // One line, cut with "…" at its visual end.
  Self& text_ellipsis() & {
    return set([](Style& s) { s.text.ellipsis = true, s.text.white_space = WhiteSpace::nowrap; });
  }
  Self&& text_ellipsis() && { return std::move(this->text_ellipsis()); }
  Self& text_right() & {
    return set([](Style& s) { s.text.align = TextAlign::right; });
  }
  Self&& text_right() && { return std::move(this->text_right()); }
  Self& text_center() & {
    return set([](Style& s) { s.text.align = TextAlign::center; });
  }
  Self&& text_center() && { return std::move(this->text_center()); }

 private:
  template <class F>
  Self& set(F&& f) {
    static_cast<Self&>(*this).apply_edit(std::forward<F>(f));
    return static_cast<Self&>(*this);
  }
};

// A partial style for a state slot (hover, pressed, focus, group hover): the setters it calls
// are recorded and applied over the element's own style while the state holds, so only the
// fields they name change.
class StyleRefinement : public Styled<StyleRefinement> {
 public:
  void apply(Style& target) const {
    for (const auto& edit : edits_) edit(target);
  }
  bool empty() const { return edits_.empty(); }

  template <class F>
  void apply_edit(F&& f) {
    edits_.emplace_back(std::forward<F>(f));
  }

 private:
  std::vector<std::function<void(Style&)>> edits_;
};

}  // namespace corvane::ui
