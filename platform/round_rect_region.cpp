#include "platform/round_rect_region.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace vidmora::platform {
namespace {

// Appends one pixel row's span, merging it into the previous rectangle when
// that one covers the same columns and ends right above.
void AddRow(std::vector<RegionRect>& out, int y, int x_from, int x_to) {
    if (x_to <= x_from) return;
    if (!out.empty()) {
        RegionRect& last = out.back();
        if (last.x == x_from && last.width == x_to - x_from && last.y + last.height == y) {
            ++last.height;
            return;
        }
    }
    out.push_back({x_from, y, x_to - x_from, 1});
}

}  // namespace

std::vector<RegionRect> RectRegion(int left, int top, int right, int bottom) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    if (right == left || bottom == top) return {};
    return {{left, top, right - left, bottom - top}};
}

std::vector<RegionRect> RoundRectRegion(int left, int top, int right, int bottom,
                                        int ellipse_width, int ellipse_height) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    // The rounded region leaves out the last column and row.
    --right;
    --bottom;
    if (right <= left || bottom <= top) return {};
    const int ew = std::min(right - left, std::abs(ellipse_width));
    const int eh = std::min(bottom - top, std::abs(ellipse_height));
    if (ew < 2 || eh < 2) return RectRegion(left, top, right, bottom);

    // inset[y] for y in [eh / 2, eh]: how far the ellipse's row y (counted
    // from the ellipse's top) lies inside its bounding box. Rows that the walk
    // does not reach (tall, narrow ellipses) keep the largest inset.
    std::vector<int> inset(static_cast<std::size_t>(eh) + 1, ew / 2);
    const long long a = ew - 1;
    const long long b = eh - 1;
    long long dx = 4 * b * b * (1 - a);
    long long dy = 4 * a * a * (1 + (b & 1));
    long long err = dx + dy + (b & 1) * a * a;
    int x = 0;
    int y = eh / 2;
    inset[static_cast<std::size_t>(y)] = 0;
    while (x <= ew / 2) {
        const long long e2 = 2 * err;
        if (e2 >= dx) {
            ++x;
            dx += 8 * b * b;
            err += dx;
        }
        if (e2 <= dy) {
            ++y;
            dy += 8 * a * a;
            err += dy;
            if (y <= eh) inset[static_cast<std::size_t>(y)] = x;
        }
    }

    std::vector<RegionRect> out;
    const int corner_rows = eh / 2;
    for (int i = 0; i < corner_rows; ++i) {
        const int cut = inset[static_cast<std::size_t>(b - i)];
        AddRow(out, top + i, left + cut, right - cut);
    }
    for (int row = top + corner_rows; row < bottom - corner_rows; ++row) {
        AddRow(out, row, left, right);
    }
    for (int i = corner_rows - 1; i >= 0; --i) {
        const int cut = inset[static_cast<std::size_t>(b - i)];
        AddRow(out, bottom - 1 - i, left + cut, right - cut);
    }
    return out;
}

std::vector<RegionRect> RoundRectRegion(const Rect& rect, int ellipse_width, int ellipse_height) {
    return RoundRectRegion(rect.x, rect.y, rect.Right(), rect.Bottom(), ellipse_width, ellipse_height);
}

}  // namespace vidmora::platform
