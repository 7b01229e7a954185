// The look of a host window without its controls: background picture or
// colour, frame lines, rounded corners, the soft shadow in the transparent
// margin of a layered window, and the regions that go with it; and the
// layout of the caption and frame buttons over it.
//
// The host window builds its background with RenderBackgroundLook into its
// back buffer, keeps the result as its background cache, applies the regions
// (window shape, composition clip, blur-behind area) and lays out its frame
// controls with LayoutFrame.
#pragma once

#include <cairo.h>

#include <functional>
#include <optional>
#include <vector>

#include "toolkit/core/colour.h"
#include "toolkit/core/drawing.h"
#include "toolkit/core/geometry.h"

namespace vidmora::toolkit {

class Image;

// Frame flags of a host window: which frame controls it has.
enum FrameFlag : unsigned {
    kFrameIcon = 1,
    kFrameCaption = 2,
    kFrameClose = 4,
    kFrameMaximise = 8,
    kFrameMinimise = 16,
    kFrameExtra1 = 32,
    kFrameExtra2 = 64,
    kFrameExtra3 = 128,
    kFrameExtra4 = 256,
    kFrameAttached = 512,  // always set once a host is attached
    kFrameDefaults = 1024, // "add the defaults" when given to attach
};

// Frame styles: plain (no frame, no rounded region), square corners or
// rounded corners.
enum class FrameStyle : int { kSquare = 0, kPlain = 1, kRounded = 7 };

// How a background picture is placed outside the plain style.
enum class ImageLayout : int { kNatural = 0, kStretched = 1, kCentred = 2 };

// A rounded-rectangle region as data: (left, top) to (right, bottom), corners
// cut by an ellipse of that size (0: square). Made into pixels by the one
// rounded-region function (RoundRectRegion), which leaves out the last
// column and row as the window's shape does.
struct RoundRegionShape {
    EdgeRect rect;
    int ellipse = 0;
    bool operator==(const RoundRegionShape&) const = default;
    RegionPtr Make() const { return RoundRectRegion(rect, ellipse); }
};

struct BackgroundLook {
    int width = 0;
    int height = 0;
    FrameStyle frameStyle = FrameStyle::kRounded;
    int windowAlpha = -1;  // -1: not layered; else the alpha of the whole window
    ImageLayout imageLayout = ImageLayout::kNatural;
    bool edgeFade = true;
    EdgeRect nineGrid{};  // margins for stretching the picture in the plain style
    std::optional<ColorRef> shadowColour;  // black when not given
    const Image* image = nullptr;  // the background picture, or none
    ColorRef colour = 0;
    bool maximised = false;

    bool Layered() const { return windowAlpha != -1; }
};

// What the host applies after the look is drawn.
struct BackgroundRegions {
    // The window's shape: only for a window that is not layered and not plain.
    std::optional<RoundRegionShape> windowRegion;
    // The clip of every later composition: not for the plain style.
    std::optional<RoundRegionShape> clipRegion;
    // The area to blur behind a layered window (corner 6), when blur is on.
    std::optional<RoundRegionShape> blurRegion;
};

// Called once the background is drawn and before the frame lines, with the
// back buffer and the window size, so the application can paint on it.
using BackgroundPaintedHandler = std::function<void(cairo_t* backBuffer, int width, int height)>;

// Clears the back buffer and draws the window's look into it; returns the
// regions that belong to it. The back buffer's clip is left reset.
BackgroundRegions RenderBackgroundLook(cairo_t* backBuffer, const BackgroundLook& look,
                                       const BackgroundPaintedHandler& painted = {});

// The content rectangle: a 5-pixel margin on every side is left for the
// shadow.
inline RectF ContentRect(int width, int height) {
    return MakeRectF(5, 5, width - 10, height - 10);
}

// The average colour of a picture: red, green and blue summed over the
// pixels of columns 1 to width - 1 and of every row but the bottom one, each
// sum divided by the full pixel count (width x height).
ColorRef AverageColour(const Image& image);

// The background colour after a change: an explicit colour wins; else the
// average colour of a newly decoded picture; else the current colour.
ColorRef ChooseBackgroundColour(const Image* newImage, std::optional<ColorRef> given, ColorRef current);

// Frame buttons: 7 pixels from the top, 19 high; close is 39 wide, the others
// 28, and they are laid out 28 apart from the right edge leftwards.
constexpr int kFrameButtonTop = 7;
constexpr int kFrameButtonHeight = 19;
constexpr int kCloseButtonWidth = 39;
constexpr int kFrameButtonWidth = 28;

struct FrameLayout {
    std::vector<PointF> buttons;  // top-left of each frame button, in list order
    std::optional<RectF> caption; // when the caption flag is set
};

// From x = width - 5 (12 further left with a close button), each button in
// list order goes 28 to the left and sits at (x, 7); the caption runs from
// 28 (with an icon) or 11 to the last button's left, at top 10, 20 high.
FrameLayout LayoutFrame(int width, unsigned frameFlags, std::size_t buttonCount);

// The frame-button types present in the flags, in creation (list) order:
// close, maximise, minimise, then the four further kinds.
std::vector<unsigned> FrameButtonTypes(unsigned frameFlags);

}  // namespace vidmora::toolkit
