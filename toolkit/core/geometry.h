// Value types shared by the whole toolkit: rectangles and points in pixels
// (32-bit floats, as control bounds are kept) and 32-bit ARGB colours.
#pragma once

#include <cmath>
#include <cstdint>

namespace vidmora::toolkit {

// A colour as 0xAARRGGBB.
using Argb = std::uint32_t;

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
    bool Contains(float x, float y) const {
        return x >= left && y >= top && x < Right() && y < Bottom();
    }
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

}  // namespace vidmora::toolkit
