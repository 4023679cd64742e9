#pragma once

#include <algorithm>

namespace corvane::ui {

// Logical pixels unless a name says otherwise; the window's scale turns them into device pixels.
struct Point {
  float x = 0;
  float y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  float width = 0;
  float height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Bounds {
  Point origin;
  Size size;

  float left() const { return origin.x; }
  float top() const { return origin.y; }
  float right() const { return origin.x + size.width; }
  float bottom() const { return origin.y + size.height; }
  bool contains(Point p) const { return p.x >= left() && p.x < right() && p.y >= top() && p.y < bottom(); }
  bool empty() const { return size.width <= 0 || size.height <= 0; }
  Bounds intersect(const Bounds& o) const {
    float l = std::max(left(), o.left()), t = std::max(top(), o.top());
    float r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
    return {{l, t}, {std::max(0.f, r - l), std::max(0.f, b - t)}};
  }
  Bounds united(const Bounds& o) const {
    if (empty()) return o;
    if (o.empty()) return *this;
    float l = std::min(left(), o.left()), t = std::min(top(), o.top());
    float r = std::max(right(), o.right()), b = std::max(bottom(), o.bottom());
    return {{l, t}, {r - l, b - t}};
  }
  Bounds dilated(float by) const { return {{left() - by, top() - by}, {size.width + 2 * by, size.height + 2 * by}}; }
  friend bool operator==(const Bounds&, const Bounds&) = default;
};

template <class T>
struct Edges {
  T top{};
  T right{};
  T bottom{};
  T left{};
  static Edges all(T v) { return {v, v, v, v}; }
  friend bool operator==(const Edges&, const Edges&) = default;
};

template <class T>
struct Corners {
  T top_left{};
  T top_right{};
  T bottom_right{};
  T bottom_left{};
  static Corners all(T v) { return {v, v, v, v}; }
  friend bool operator==(const Corners&, const Corners&) = default;
};

}  // namespace corvane::ui
