// The one family of points, sizes and rectangles of the program.
//
// Point, Size and Rect are whole pixels, as the window system reports them
// (x, y, width, height). PointF and RectF are the same in 32-bit floats, as
// the toolkit keeps control bounds and does its layout arithmetic (left, top,
// width, height, the names of the drawing operations). ToRect and ToRectF
// convert between them.
#pragma once

#include <algorithm>
#include <cmath>

namespace vidmora::platform {

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  int Right() const { return x + width; }
  int Bottom() const { return y + height; }
  bool Empty() const { return width <= 0 || height <= 0; }
  bool Contains(Point p) const { return p.x >= x && p.y >= y && p.x < Right() && p.y < Bottom(); }
  // The smallest rectangle holding both; an empty one adds nothing.
  Rect United(const Rect& o) const {
    if (o.Empty()) return *this;
    if (Empty()) return o;
    int l = std::min(x, o.x), t = std::min(y, o.y);
    return {l, t, std::max(Right(), o.Right()) - l, std::max(Bottom(), o.Bottom()) - t};
  }
  Rect Intersected(const Rect& o) const {
    int l = std::max(x, o.x), t = std::max(y, o.y);
    int r = std::min(Right(), o.Right()), b = std::min(Bottom(), o.Bottom());
    if (r <= l || b <= t) return {};
    return {l, t, r - l, b - t};
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct PointF {
  float x = 0;
  float y = 0;
  bool operator==(const PointF&) const = default;
};

// Left, top, width, height. Control bounds are in host-window client
// coordinates, children included.
struct RectF {
  float left = 0;
  float top = 0;
  float width = 0;
  float height = 0;

  float Right() const { return left + width; }
  float Bottom() const { return top + height; }
  bool Empty() const { return width <= 0 || height <= 0; }
  bool Contains(float px, float py) const { return px >= left && py >= top && px < Right() && py < Bottom(); }
  RectF Offset(float dx, float dy) const { return {left + dx, top + dy, width, height}; }
  // The overlap of two rectangles; empty (zero size) when they do not meet.
  RectF Intersect(const RectF& o) const {
    float l = std::fmax(left, o.left), t = std::fmax(top, o.top);
    float r = std::fmin(Right(), o.Right()), b = std::fmin(Bottom(), o.Bottom());
    if (r <= l || b <= t) return {l, t, 0, 0};
    return {l, t, r - l, b - t};
  }
  // The smallest rectangle holding both; an empty one adds nothing.
  RectF Union(const RectF& o) const {
    if (Empty()) return o;
    if (o.Empty()) return *this;
    float l = std::fmin(left, o.left), t = std::fmin(top, o.top);
    float r = std::fmax(Right(), o.Right()), b = std::fmax(Bottom(), o.Bottom());
    return {l, t, r - l, b - t};
  }
  bool operator==(const RectF&) const = default;
};

// Layout arithmetic is done in floating point and truncated toward zero
// before use as a pixel value.
inline int Px(float v) { return static_cast<int>(v); }

// The whole pixels of a float rectangle, each value truncated.
inline Rect ToRect(const RectF& r) { return {Px(r.left), Px(r.top), Px(r.width), Px(r.height)}; }
inline RectF ToRectF(const Rect& r) {
  return {static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.width),
          static_cast<float>(r.height)};
}

}  // namespace vidmora::platform
