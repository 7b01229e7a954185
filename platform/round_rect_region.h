// The pixel rows of a rounded rectangle, the shape of a window region or of a
// blur region. No X here: the result is a list of rectangles that the SHAPE
// extension or a window property takes as it is.
//
// The shape follows the Windows rounded-rectangle region: the region covers
// x from left to right − 1 and y from top to bottom − 1 (one pixel less than
// a plain rectangle on the right and at the bottom), and each corner is cut
// by an ellipse of the given width and height, rasterised with a midpoint
// (Bresenham) walk. An ellipse narrower or lower than 2 pixels gives a plain
// rectangle.
//
// This is the one rounded-region function of the program: the window's shape,
// the blur region and the toolkit's composition clip are all made by it, so
// what is drawn inside a window matches the window's shape pixel for pixel.
//
// Stateless; safe from any thread.
#pragma once

#include <vector>

#include "platform/geometry.h"

namespace vidmora::platform {

// A region is a list of the program's integer rectangles.
using RegionRect = Rect;

// The rectangles of the region, top to bottom, rows of equal span merged into
// one rectangle. Empty when the rectangle is empty.
std::vector<RegionRect> RoundRectRegion(int left, int top, int right, int bottom,
                                        int ellipse_width, int ellipse_height);

// The same for a rectangle given by its place and size (right = x + width).
std::vector<RegionRect> RoundRectRegion(const Rect& rect, int ellipse_width, int ellipse_height);

// A plain rectangle region (left, top) to (right, bottom), right and bottom
// excluded; empty when the rectangle is.
std::vector<RegionRect> RectRegion(int left, int top, int right, int bottom);

}  // namespace vidmora::platform
