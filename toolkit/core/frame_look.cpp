/*
 * Draws a host window's background into a cairo context and works out the regions the host applies
 * afterwards. It also holds helpers for picture colour, background-colour choice and frame-control
 * layout. RenderBackgroundLook takes one of two paths. The plain path draws the picture as a
 * nine-grid or at natural size, then runs the application's paint callback. The framed path clips
 * to a rounded region, draws the picture or colour, runs the callback and strokes two frame lines.
 * It then either returns a window shape or draws the shadow and returns a blur area. LayoutFrame
 * and FrameButtonTypes read the same flag bits.
 */
#include "toolkit/core/frame_look.h"

#include <cmath>

#include "toolkit/core/image.h"

namespace vidmora::toolkit {

namespace {

// A grid whose right edge is not past its left, or whose bottom is not below its top, counts as
// empty. The plain style then draws the picture at its natural size instead of stretching it by
// the grid.
bool NineGridEmpty(const EdgeRect& e) { return e.right <= e.left || e.bottom <= e.top; }

// Draws the picture by its layout over the colour, with the edge fades.
void DrawBackgroundPicture(cairo_t* cr, const BackgroundLook& look, const RectF& content) {
    cairo_surface_t* picture = look.image->Surface();
    float iw = static_cast<float>(look.image->Width()), ih = static_cast<float>(look.image->Height());
    Argb colour = MakeArgb(look.colour);
    // The whole window rectangle is filled with the colour first, so any area the picture leaves
    // uncovered, and the faded edges, blend into it.
    FillRectF(cr, MakeRectF(0, 0, look.width, look.height), colour);
    switch (look.imageLayout) {
    case ImageLayout::kStretched:
        DrawImageStretched(cr, picture, content);
        break;
    case ImageLayout::kCentred: {
        RectF window = MakeRectF(0, 0, look.width, look.height);
        DrawImageNatural(cr, picture, window, Placement::Centred);
        if (look.edgeFade) {
            // The picture's top-left when centred is half the overflow to the left and top,
            // rounded. Example: a 300x240 picture in a 200x200 window sits at (-50, -20); a
            // smaller picture gets a positive offset.
            RectF placed{static_cast<float>(-std::lround((iw - window.width) / 2)),
                         static_cast<float>(-std::lround((ih - window.height) / 2)), iw, ih};
            AdjustRectF(-1, -1, 1, 1, placed);
            EdgeFade(cr, placed, colour, 100, kFadeAll, 6);
        }
        break;
    }
    case ImageLayout::kNatural:
        // Natural size starts at (5, 5), the content corner inside the shadow margin, and only the
        // bottom and right edges fade.
        DrawImageNatural(cr, picture, {5, 5, iw, ih});
        if (look.edgeFade) EdgeFade(cr, {0, 0, iw, ih}, colour, 100, kFadeBottom | kFadeRight, 6);
        break;
    default:
        break;
    }
    if (look.Layered()) {
        // The picture and its ground take the window alpha together.
        cairo_surface_t* target = cairo_get_target(cr);
        // The finished target is copied out first so that it can be cleared and painted back
        // through the window alpha. The inner scope ends the copy's context before the copy is
        // read.
        SurfacePtr copy = MakeArgbSurface(look.width, look.height);
        {
            ContextPtr cc(cairo_create(copy.get()));
            cairo_set_source_surface(cc.get(), target, 0, 0);
            cairo_set_operator(cc.get(), CAIRO_OPERATOR_SOURCE);
            cairo_paint(cc.get());
        }
        Clear(cr);
        DrawImageAlpha(cr, copy.get(), MakeRectF(0, 0, look.width, look.height), look.windowAlpha);
    }
}

}  // namespace

BackgroundRegions RenderBackgroundLook(cairo_t* cr, const BackgroundLook& look,
                                       const BackgroundPaintedHandler& painted) {
    BackgroundRegions regions;
    const int w = look.width, h = look.height;
    // The square style sets every corner ellipse below to 0; kRounded and any other non-plain
    // style get rounded corners.
    const bool square = look.frameStyle == FrameStyle::kSquare;
    RectF content = ContentRect(w, h);

    // The clip is reset before clearing so that the whole buffer is wiped, not just an area a
    // previous render left clipped.
    ResetClip(cr);
    Clear(cr);

    if (look.frameStyle == FrameStyle::kPlain) {
        if (look.image) {
            if (NineGridEmpty(look.nineGrid))
                DrawImageNatural(cr, look.image->Surface(), {0, 0, 0, 0});
            else
                DrawNineGrid(cr, look.image->Surface(), MakeRectF(0, 0, w, h), RectFromEdges(look.nineGrid));
        }
        if (painted) painted(cr, w, h);
        return regions;
    }

    // Everything drawn on the framed path is clipped to the rounded rectangle from (6, 6) to (w -
    // 5, h - 5), which leaves the outer margin for the shadow.
    RegionPtr outer = RoundRectRegion(6, 6, w - 5, h - 5, square ? 0 : 4, square ? 0 : 4);
    SetClipRegion(cr, outer.get());
    if (look.image)
        DrawBackgroundPicture(cr, look, content);
    else
        FillRectF(cr, MakeRectF(0, 0, w, h), MakeArgb(look.colour, look.Layered() ? look.windowAlpha : 255));

    // The application's paint runs after the background but before the frame lines, so the lines
    // always sit on top of it.
    if (painted) painted(cr, w, h);

    // Two nested outlines inside the content rectangle: first a dark grey at alpha 204, then, one
    // step further in, a white at alpha 102 with a corner one smaller.
    RectF line = content;
    AdjustRectF(1, 1, -2, -2, line);
    DrawRoundRect(cr, line, square ? 0 : 7, MakeArgb(Rgb(96, 96, 96), 204));
    AdjustRectF(1, 1, -2, -2, line);
    DrawRoundRect(cr, line, square ? 0 : 6, MakeArgb(Rgb(255, 255, 255), 102));
    // The clip is reset here so the shadow below can draw into the margin outside the rounded
    // clip, and so the caller gets an unclipped buffer.
    ResetClip(cr);

    if (!look.Layered()) {
        // A maximised window's shape grows by one pixel on each side, to (5, 5)..(w - 4, h - 4),
        // against (6, 6)..(w - 5, h - 5) otherwise.
        regions.windowRegion = look.maximised ? RoundRegionShape{{5, 5, w - 4, h - 4}, square ? 0 : 5}
                                              : RoundRegionShape{{6, 6, w - 5, h - 5}, square ? 0 : 5};
    } else {
        DrawShadow(cr, content, !square, MakeArgb(look.shadowColour.value_or(Rgb(0, 0, 0))));
        // The blur area keeps corner 6 even for the square style.
        regions.blurRegion = RoundRegionShape{{6, 6, w - 5, h - 5}, 6};
    }
    // The composition clip sits one pixel inside the rounded outer clip on each side, with a
    // smaller corner.
    regions.clipRegion = RoundRegionShape{{7, 7, w - 6, h - 6}, square ? 0 : 3};
    return regions;
}

ColorRef AverageColour(const Image& picture) {
    cairo_surface_t* image = picture.Surface();
    const int w = picture.Width(), h = picture.Height();
    // An empty picture gives colour 0.
    if (w <= 0 || h <= 0) return 0;
    // Stored rows run bottom-up: the first stored row, left out, is the
    // bottom one, so the rows summed are 0 .. h - 2 from the top.
    unsigned long long red = 0, green = 0, blue = 0;
    for (int y = 0; y < h - 1; ++y)
        for (int x = 1; x < w; ++x) {
            ArgbParts p = SplitArgb(PixelAt(image, x, y));
            red += p.red;
            green += p.green;
            blue += p.blue;
        }
    // The divisor is the full w x h count. For a 2x2 picture, one pixel, at column 1 and row 0, is
    // summed and then divided by 4.
    unsigned long long n = static_cast<unsigned long long>(w) * h;
    return Rgb(static_cast<int>(red / n), static_cast<int>(green / n), static_cast<int>(blue / n));
}

ColorRef ChooseBackgroundColour(const Image* newImage, std::optional<ColorRef> given, ColorRef current) {
    if (given) return *given;
    if (newImage) return AverageColour(*newImage);
    return current;
}

// Example: width 300 with the close flag and three buttons starts at x = 283 and places buttons at
// 255, 227 and 199, all at top 7. With an icon, the caption then spans 28 to 199, 171 wide. The
// close offset of 12 applies whenever the flag is set, whatever the button count.
FrameLayout LayoutFrame(int width, unsigned frameFlags, std::size_t buttonCount) {
    FrameLayout layout;
    int x = width - 5;
    if (frameFlags & kFrameClose) x -= 12;
    for (std::size_t i = 0; i < buttonCount; ++i) {
        x -= 28;
        layout.buttons.push_back({static_cast<float>(x), static_cast<float>(kFrameButtonTop)});
    }
    if (frameFlags & kFrameCaption) {
        int left = (frameFlags & kFrameIcon) ? 28 : 11;
        layout.caption = MakeRectF(left, 10, x - left, 20);
    }
    return layout;
}

// Types are pushed in fixed bit order, so close, when set, is always first. A button list in this
// order puts close rightmost under LayoutFrame.
std::vector<unsigned> FrameButtonTypes(unsigned frameFlags) {
    std::vector<unsigned> types;
    for (unsigned bit : {kFrameClose, kFrameMaximise, kFrameMinimise, kFrameExtra1, kFrameExtra2, kFrameExtra3,
                         kFrameExtra4})
        if (frameFlags & bit) types.push_back(bit);
    return types;
}

}  // namespace vidmora::toolkit
