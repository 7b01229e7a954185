// The drawing primitives of the toolkit over cairo: rectangles as four
// floats, clipping, solid and gradient fills, pens and lines, rounded paths,
// the shared border styles, edge fades, the soft shadow, and pictures drawn
// stretched, at natural size, with alpha or as a nine-grid. Text drawing is in
// text_drawing.h.
//
// Coordinates. Vector drawing keeps the pixel rules of the toolkit's numbers:
// a 1-pixel pen at integer coordinates covers exactly the pixel row or column
// at that coordinate (strokes run through pixel centres), a fill of
// (0, 0, 10, 10) through FillRectF covers 9 x 9 whole pixels, and a rounded
// path of (left, top, width, height), filled or outlined, covers the pixels
// left to left + width - 1 and top to top + height - 1. Pictures are drawn with
// their pixels on the pixel grid.
//
// Every function takes the cairo context it draws on ("graphics") and leaves
// its state (source, clip excepted where that is the point, line settings)
// as it found it. Nothing is cached between calls.
#pragma once

#include <cairo.h>

#include <optional>
#include <vector>

#include "toolkit/core/cairo_handles.h"
#include "toolkit/core/colour.h"
#include "toolkit/core/geometry.h"

namespace vidmora::toolkit {

class Image;

// ---- Rectangles --------------------------------------------------------

// Integer edges, used for nine-grid margins and window regions.
struct EdgeRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const EdgeRect&) const = default;
};

RectF MakeRectF(int left, int top, int width, int height);
inline RectF CopyRectF(const RectF& r) { return r; }
// Adds to left, top, width and height in place: (-1, -1, 2, 2) grows by one
// pixel on each side, (1, 1, -2, -2) shrinks.
void AdjustRectF(float dx, float dy, float dw, float dh, RectF& r);
RectF RectFromEdges(const EdgeRect& e);
bool RectsOverlap(const RectF& a, const RectF& b);
bool RectContains(const RectF& r, float x, float y);

// ---- Contexts ------------------------------------------------------------

// Anti-aliased shapes and anti-aliased, hinted text: the settings of every
// control surface and back buffer.
void PrepareGraphics(cairo_t* cr);
// A context on a surface, prepared as above.
ContextPtr MakeGraphics(cairo_surface_t* surface);

// Sets every pixel of the rectangle (or the whole target, within the clip) to
// the colour, replacing what was there: used to clear surfaces.
void ClearRect(cairo_t* cr, const RectF& r, Argb colour = 0);
void Clear(cairo_t* cr, Argb colour = 0);

// ---- Paths -----------------------------------------------------------------

enum class FillMode { Alternate = 0, Winding = 1 };

// A path in the toolkit's pixel coordinates. It is turned into cairo path
// data when used: as an outline (through pixel centres) or as a filled area
// (covering the pixels the outline covers and everything inside).
class Path {
public:
    explicit Path(FillMode mode = FillMode::Alternate) : mode_(mode) {}
    // Four 90-degree arcs of diameter d, clockwise from the top-left corner;
    // d < 1 gives a plain rectangle.
    void AddRoundRect(const RectF& r, float diameter);
    void AddRectangle(const RectF& r);
    // A closed polygon through pixel positions.
    void AddPolygon(std::vector<PointF> points);

    FillMode Mode() const { return mode_; }
    bool Empty() const { return figures_.empty(); }
    void AppendOutline(cairo_t* cr) const;
    void AppendArea(cairo_t* cr) const;

private:
    struct Figure {
        RectF rect;
        float diameter = 0;
        std::vector<PointF> points;  // a polygon when not empty
    };
    FillMode mode_;
    std::vector<Figure> figures_;
};

// The rounded rectangle of the toolkit: arcs at (left, top) from 180 degrees,
// (left + width - d - 1, top) from 270, (left + width - d - 1,
// top + height - d - 1) from 0 and (left, top + height - d - 1) from 90.
Path RoundRectPath(const RectF& r, float diameter, FillMode mode = FillMode::Alternate);

// ---- Regions ---------------------------------------------------------------

// A rounded-rectangle region as the window's shape is made
// (platform/round_rect_region.h): the pixels from (left, top) to
// (right - 2, bottom - 2), corners cut by an ellipse of the given width and
// height (values below 2 give square corners, still without the last row
// and column). Regions are sets of whole pixels (cairo regions of integer
// rectangles), usable for clipping.
RegionPtr RoundRectRegion(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight);
inline RegionPtr RoundRectRegion(const EdgeRect& e, int ellipse) {
    return RoundRectRegion(e.left, e.top, e.right, e.bottom, ellipse, ellipse);
}
// A plain rectangle region, right and bottom excluded.
RegionPtr RectRegion(const EdgeRect& e);

// ---- Clipping --------------------------------------------------------------

enum class ClipCombine { Replace = 0, Intersect = 1 };

void SetClipRectF(cairo_t* cr, const RectF& r, ClipCombine mode = ClipCombine::Replace);
void SetClipRegion(cairo_t* cr, const cairo_region_t* region, ClipCombine mode = ClipCombine::Replace);
void SetClipPath(cairo_t* cr, const Path& path, ClipCombine mode = ClipCombine::Replace);
void ResetClip(cairo_t* cr);
RectF VisibleClipBounds(cairo_t* cr);

// ---- Brushes, pens and shapes ----------------------------------------------

// Linear gradient directions: 0 horizontal (left to right), 1 vertical (top to
// bottom), 2 forward diagonal (top-left to bottom-right), 3 backward diagonal
// (top-right to bottom-left).
enum class GradientMode { Horizontal = 0, Vertical = 1, ForwardDiagonal = 2, BackwardDiagonal = 3 };

enum class DashStyle { Solid = 0, Dash = 1, Dot = 2, DashDot = 3, DashDotDot = 4 };

struct Pen {
    Argb colour = 0;
    float width = 1.0f;
    DashStyle dash = DashStyle::Solid;
};

// Fills (left, top, width - 1, height - 1): (0, 0, 10, 10) covers 9 x 9 pixels.
void FillRectF(cairo_t* cr, const RectF& r, Argb colour);
// A gradient over the whole rectangle, mirrored beyond it, filling
// (left, top, width - 1, height - 1) like FillRectF.
void FillGradientRect(cairo_t* cr, const RectF& r, Argb colour1, Argb colour2,
                      GradientMode mode = GradientMode::Vertical);
// A gradient source spanning the rectangle in the given direction (mirrored
// beyond it), for callers that fill other shapes with it.
PatternPtr MakeGradient(const RectF& r, Argb colour1, Argb colour2, GradientMode mode);

void FillPath(cairo_t* cr, const Path& path, Argb colour);
void DrawPath(cairo_t* cr, const Path& path, const Pen& pen);
void FillRoundRect(cairo_t* cr, const RectF& r, float diameter, Argb colour);
void DrawRoundRect(cairo_t* cr, const RectF& r, float diameter, Argb colour,
                   DashStyle dash = DashStyle::Solid, float width = 1.0f);
// A line through the pixels from (x1, y1) to (x2, y2), both ends included.
void DrawLineF(cairo_t* cr, Argb colour, float x1, float y1, float x2, float y2, float width = 1.0f);

// Border styles shared by the controls: 0 none, 1 sunken, 2 raised, 3 flat,
// 4 dashed; any other value is an ARGB colour for a solid outline.
enum : std::uint32_t {
    kBorderNone = 0,
    kBorderSunken = 1,
    kBorderRaised = 2,
    kBorderFlat = 3,
    kBorderDashed = 4,
};
void DrawBorder(cairo_t* cr, const RectF& r, std::uint32_t style,
                std::optional<Argb> colour = std::nullopt, float width = 1.0f);

enum FadeEdge : unsigned {
    kFadeTop = 1,
    kFadeLeft = 2,
    kFadeBottom = 4,
    kFadeRight = 8,
    kFadeAll = 15,
};
// The fade length along an extent: the length when the extent holds it
// twice, else half the extent (opposite fades meet at most in the middle).
float FadeLength(float extent, float length);
// Fades the chosen edges of the rectangle into the colour: opaque (the
// colour's own alpha) at the edge, transparent towards the inside.
void EdgeFade(cairo_t* cr, const RectF& r, Argb colour, float length = 100, unsigned edges = kFadeAll,
              float offset = 6);

// Four outlines, each a pixel further out, at alphas 45, 25, 10 and 5 of the
// colour (its own alpha is ignored).
void DrawShadow(cairo_t* cr, const RectF& r, bool rounded, Argb colour);

// ---- Pictures --------------------------------------------------------------

// The whole picture scaled into the rectangle.
void DrawImageStretched(cairo_t* cr, cairo_surface_t* image, const RectF& r);
enum class Placement { TopLeft, Centred };
// The picture at its own size at the rectangle's top-left, or centred on it.
void DrawImageNatural(cairo_t* cr, cairo_surface_t* image, const RectF& r,
                      Placement placement = Placement::TopLeft);
// Alpha 255 draws stretched; otherwise the picture's top-left area of the
// rectangle's size, unscaled, at alpha / 255.
void DrawImageAlpha(cairo_t* cr, cairo_surface_t* image, const RectF& r, int alpha);
// A part of the picture (source rectangle) scaled into the destination.
void DrawImagePart(cairo_t* cr, cairo_surface_t* image, const RectF& source, const RectF& dest,
                   int alpha = 255);
// Corners at their own size, edges stretched along, the centre both ways.
// Margins are {left, top, right, bottom} held in a RectF as left, top, width,
// height.
void DrawNineGrid(cairo_t* cr, cairo_surface_t* image, const RectF& dest, const RectF& margins,
                  std::optional<int> alpha = std::nullopt);

}  // namespace vidmora::toolkit
