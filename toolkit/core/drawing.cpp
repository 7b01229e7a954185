/*
 * Draws the toolkit's shapes, borders, gradients and pictures on a cairo context under one pixel
 * rule: strokes run through pixel centres, shifted by 0.5, while rectangle fills cover left..left
 * + width - 1. A Path gathers figures and lays them down either as an outline for DrawPath or as
 * an area for FillPath and SetClipPath, so a filled shape and its stroked edge line up. Most fill
 * and stroke helpers set their source or pen under a CairoStateSaver and start a new path first,
 * and the clip helpers either replace or narrow the current clip. Every picture call ends in
 * DrawImagePart, which crops, scales and fades one part of a surface.
 */
#include "toolkit/core/drawing.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "platform/round_rect_region.h"
#include "toolkit/core/image.h"

namespace vidmora::toolkit {

namespace {

constexpr double kPi = std::numbers::pi;

std::pair<int, int> ImageSize(cairo_surface_t* image) {
    return {static_cast<int>(ImageWidth(image)), static_cast<int>(ImageHeight(image))};
}

void SetSourceArgb(cairo_t* cr, Argb c) {
    ArgbParts p = SplitArgb(c);
    // Each 0..255 channel becomes a 0..1 fraction, so alpha 51 gives 0.2.
    cairo_set_source_rgba(cr, p.red / 255.0, p.green / 255.0, p.blue / 255.0, p.alpha / 255.0);
}

void AddColourStop(cairo_pattern_t* pattern, double offset, Argb c) {
    ArgbParts p = SplitArgb(c);
    cairo_pattern_add_color_stop_rgba(pattern, offset, p.red / 255.0, p.green / 255.0,
                                      p.blue / 255.0, p.alpha / 255.0);
}

void ApplyPen(cairo_t* cr, const Pen& pen) {
    SetSourceArgb(cr, pen.colour);
    cairo_set_line_width(cr, pen.width);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    // Dash lengths are multiples of the pen width, as the dash styles define
    // them. The pattern starts half a pixel in, so that on pixel-centre
    // strokes each dash and gap covers whole pixels instead of halves.
    double w = pen.width > 0 ? pen.width : 1.0;
    double offset = w / 2;
    // Width 2 with Dash gives dashes {6, 2} starting 1 in; a pen of width 0 or less measures its
    // dashes as width 1, giving {3, 1} from 0.5.
    switch (pen.dash) {
    case DashStyle::Solid:
        cairo_set_dash(cr, nullptr, 0, 0);
        break;
    case DashStyle::Dash: {
        double d[] = {3 * w, 1 * w};
        cairo_set_dash(cr, d, 2, offset);
        break;
    }
    case DashStyle::Dot: {
        double d[] = {1 * w, 1 * w};
        cairo_set_dash(cr, d, 2, offset);
        break;
    }
    case DashStyle::DashDot: {
        double d[] = {3 * w, 1 * w, 1 * w, 1 * w};
        cairo_set_dash(cr, d, 4, offset);
        break;
    }
    case DashStyle::DashDotDot: {
        double d[] = {3 * w, 1 * w, 1 * w, 1 * w, 1 * w, 1 * w};
        cairo_set_dash(cr, d, 6, offset);
        break;
    }
    }
}

// A rounded rectangle whose corner circles have the given radius; the
// figure spans left..right, top..bottom.
void AppendRounded(cairo_t* cr, double left, double top, double right, double bottom, double radius) {
    // A radius larger than half the shorter side is cut to fit: a 10 x 6 figure asked for radius 5
    // gets 3, and a radius of 0 or less draws square corners.
    radius = std::min({radius, (right - left) / 2, (bottom - top) / 2});
    if (radius <= 0) {
        cairo_rectangle(cr, left, top, right - left, bottom - top);
        return;
    }
    cairo_new_sub_path(cr);
    // Four quarter arcs run clockwise from the top-left corner, with y growing downwards; cairo
    // joins each arc to the last with a straight edge, and close_path adds the left side.
    cairo_arc(cr, left + radius, top + radius, radius, kPi, 1.5 * kPi);
    cairo_arc(cr, right - radius, top + radius, radius, 1.5 * kPi, 2 * kPi);
    cairo_arc(cr, right - radius, bottom - radius, radius, 0, 0.5 * kPi);
    cairo_arc(cr, left + radius, bottom - radius, radius, 0.5 * kPi, kPi);
    cairo_close_path(cr);
}

void SetFillRule(cairo_t* cr, FillMode mode) {
    cairo_set_fill_rule(cr, mode == FillMode::Winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
}

}  // namespace

// ---- Rectangles ----------------------------------------------------------

RectF MakeRectF(int left, int top, int width, int height) {
    return {static_cast<float>(left), static_cast<float>(top), static_cast<float>(width),
            static_cast<float>(height)};
}

void AdjustRectF(float dx, float dy, float dw, float dh, RectF& r) {
    r.left += dx;
    r.top += dy;
    r.width += dw;
    r.height += dh;
}

RectF RectFromEdges(const EdgeRect& e) {
    // Width and height are right - left and bottom - top, so left 2 and right 12 give width 10.
    return MakeRectF(e.left, e.top, e.right - e.left, e.bottom - e.top);
}

bool RectsOverlap(const RectF& a, const RectF& b) {
    // Touching rectangles do not overlap: one at left 0 with width 10 and one at left 10 share
    // only an edge, and the test returns false.
    return a.left < b.left + b.width && a.left + a.width > b.left && a.top + a.height > b.top &&
           a.top < b.top + b.height;
}

bool RectContains(const RectF& r, float x, float y) {
    // The test is half-open: the left and top edges are inside and the right and bottom are not,
    // so a 10-wide rectangle at 0 contains x from 0 up to but not including 10.
    return r.left <= x && x < r.left + r.width && r.top <= y && y < r.top + r.height;
}

// ---- Contexts ------------------------------------------------------------

void PrepareGraphics(cairo_t* cr) {
    // Shapes and text both get gray antialiasing, with slight outline hinting and hinted metrics
    // for glyph layout.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
    FontOptionsPtr options(cairo_font_options_create());
    cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_ON);
    cairo_set_font_options(cr, options.get());
}

ContextPtr MakeGraphics(cairo_surface_t* surface) {
    ContextPtr cr(cairo_create(surface));
    PrepareGraphics(cr.get());
    return cr;
}

void ClearRect(cairo_t* cr, const RectF& r, Argb colour) {
    CairoStateSaver saver(cr);
    // SOURCE replaces the pixels, alpha included, instead of blending over them, so a transparent
    // colour clears the rectangle to transparent.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    SetSourceArgb(cr, colour);
    cairo_rectangle(cr, r.left, r.top, r.width, r.height);
    cairo_fill(cr);
}

void Clear(cairo_t* cr, Argb colour) {
    CairoStateSaver saver(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    SetSourceArgb(cr, colour);
    cairo_paint(cr);
}

// ---- Paths -----------------------------------------------------------------

void Path::AddRoundRect(const RectF& r, float diameter) {
    // A rounded figure carries its corner diameter; the empty points vector marks it as not a
    // polygon.
    figures_.push_back({r, diameter, {}});
}

void Path::AddRectangle(const RectF& r) {
    // A rectangle figure is kept as a negative diameter so that its outline
    // covers left..left + width (the pen runs along both edges) while a
    // rounded one covers left..left + width - 1.
    figures_.push_back({r, -1, {}});
}

void Path::AddPolygon(std::vector<PointF> points) {
    if (points.size() >= 2) figures_.push_back({{}, 0, std::move(points)});
}

namespace {

// A polygon's corners are pixel centres, for its outline and its area alike.
void AppendPolygon(cairo_t* cr, const std::vector<PointF>& points) {
    cairo_new_sub_path(cr);
    for (const PointF& p : points) cairo_line_to(cr, p.x + 0.5, p.y + 0.5);
    cairo_close_path(cr);
}

}  // namespace

void Path::AppendOutline(cairo_t* cr) const {
    for (const Figure& f : figures_) {
        if (!f.points.empty()) {
            AppendPolygon(cr, f.points);
        } else if (f.diameter < 0) {
            // The outline runs through the pixel centres, so a 10-wide rectangle at 0 is stroked
            // from 0.5 to 10.5.
            cairo_rectangle(cr, f.rect.left + 0.5, f.rect.top + 0.5, f.rect.width, f.rect.height);
        } else {
            // The arcs end at left + width - 1: the pen through those pixel
            // centres covers left..left + width - 1.
            double d = f.diameter < 1 ? 0 : f.diameter;
            // A diameter below 1 becomes square corners, and diameter 8 gives a corner radius of
            // 4.
            AppendRounded(cr, f.rect.left + 0.5, f.rect.top + 0.5, f.rect.left + f.rect.width - 0.5,
                          f.rect.top + f.rect.height - 0.5, d / 2);
        }
    }
}

void Path::AppendArea(cairo_t* cr) const {
    for (const Figure& f : figures_) {
        if (!f.points.empty()) {
            AppendPolygon(cr, f.points);
        } else if (f.diameter < 0) {
            cairo_rectangle(cr, f.rect.left, f.rect.top, f.rect.width, f.rect.height);
        } else {
            // The area the outline and its inside cover: whole pixels from
            // left to left + width - 1, corners of the outline's outer radius.
            double d = f.diameter < 1 ? 0 : f.diameter;
            // A diameter of 8 gives corners of radius 4.5, half a pixel wider than the outline's
            // 4, so the area reaches the outer edge of a one-pixel pen; a 10-wide figure at 0
            // spans 0 to 10.
            AppendRounded(cr, f.rect.left, f.rect.top, f.rect.left + f.rect.width,
                          f.rect.top + f.rect.height, d > 0 ? (d + 1) / 2 : 0);
        }
    }
}

Path RoundRectPath(const RectF& r, float diameter, FillMode mode) {
    Path path(mode);
    path.AddRoundRect(r, diameter);
    return path;
}

// ---- Regions ---------------------------------------------------------------

namespace {

RegionPtr ToCairoRegion(const std::vector<platform::Rect>& rects) {
    RegionPtr region(cairo_region_create());
    for (const platform::Rect& r : rects) {
        cairo_rectangle_int_t rect{r.x, r.y, r.width, r.height};
        cairo_region_union_rectangle(region.get(), &rect);
    }
    return region;
}

}  // namespace

RegionPtr RectRegion(const EdgeRect& e) {
    return ToCairoRegion(platform::RectRegion(e.left, e.top, e.right, e.bottom));
}

RegionPtr RoundRectRegion(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight) {
    // The window's shape is made by the same function, so the clip and the
    // shape agree.
    return ToCairoRegion(platform::RoundRectRegion(left, top, right, bottom, ellipseWidth, ellipseHeight));
}

// ---- Clipping --------------------------------------------------------------

void SetClipRectF(cairo_t* cr, const RectF& r, ClipCombine mode) {
    // Replace drops any earlier clip first; otherwise cairo_clip intersects the new rectangle with
    // the clip already set, narrowing it.
    if (mode == ClipCombine::Replace) cairo_reset_clip(cr);
    cairo_new_path(cr);
    // A negative width or height becomes 0, which clips everything away.
    cairo_rectangle(cr, r.left, r.top, std::max(0.0f, r.width), std::max(0.0f, r.height));
    cairo_clip(cr);
}

void SetClipRegion(cairo_t* cr, const cairo_region_t* region, ClipCombine mode) {
    if (mode == ClipCombine::Replace) cairo_reset_clip(cr);
    cairo_new_path(cr);
    // A null region adds no path, so the clip becomes empty and nothing drawn afterwards shows.
    if (region) {
        int n = cairo_region_num_rectangles(region);
        for (int i = 0; i < n; ++i) {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(region, i, &r);
            cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        }
    }
    cairo_fill_rule_t rule = cairo_get_fill_rule(cr);
    // The winding rule counts any point inside one of the rectangles as inside; the context's own
    // rule is put back once the clip is taken.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr);
    cairo_set_fill_rule(cr, rule);
}

void SetClipPath(cairo_t* cr, const Path& path, ClipCombine mode) {
    if (mode == ClipCombine::Replace) cairo_reset_clip(cr);
    cairo_new_path(cr);
    // The clip uses the area geometry, the same one FillPath fills, together with the path's own
    // fill rule for the moment of clipping.
    path.AppendArea(cr);
    cairo_fill_rule_t rule = cairo_get_fill_rule(cr);
    SetFillRule(cr, path.Mode());
    cairo_clip(cr);
    cairo_set_fill_rule(cr, rule);
}

void ResetClip(cairo_t* cr) { cairo_reset_clip(cr); }

RectF VisibleClipBounds(cairo_t* cr) {
    double x1, y1, x2, y2;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    return {static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2 - x1),
            static_cast<float>(y2 - y1)};
}

// ---- Brushes, pens and shapes ----------------------------------------------

void FillRectF(cairo_t* cr, const RectF& r, Argb colour) {
    // A fill covers width - 1 by height - 1, so a 10 x 4 rectangle fills 9 x 3 pixels; anything 1
    // wide or 1 high would fill nothing and is skipped.
    if (r.width - 1 <= 0 || r.height - 1 <= 0) return;
    CairoStateSaver saver(cr);
    SetSourceArgb(cr, colour);
    cairo_new_path(cr);
    cairo_rectangle(cr, r.left, r.top, r.width - 1, r.height - 1);
    cairo_fill(cr);
}

PatternPtr MakeGradient(const RectF& r, Argb colour1, Argb colour2, GradientMode mode) {
    // Built on the unit square and stretched over the rectangle, so that the
    // diagonal modes run corner to corner whatever the rectangle's shape.
    double x0 = 0, y0 = 0, x1 = 1, y1 = 0;
    // Each mode is a line on the unit square: Horizontal runs (0,0)-(1,0), Vertical (0,0)-(0,1),
    // ForwardDiagonal top-left to bottom-right, and BackwardDiagonal top-right to bottom-left.
    switch (mode) {
    case GradientMode::Horizontal: break;
    case GradientMode::Vertical: x1 = 0; y1 = 1; break;
    case GradientMode::ForwardDiagonal: x1 = 1; y1 = 1; break;
    case GradientMode::BackwardDiagonal: x0 = 1; y0 = 0; x1 = 0; y1 = 1; break;
    }
    PatternPtr pattern(cairo_pattern_create_linear(x0, y0, x1, y1));
    AddColourStop(pattern.get(), 0, colour1);
    AddColourStop(pattern.get(), 1, colour2);
    // Beyond the rectangle the colours mirror back and forth instead of stopping at the end
    // colours.
    cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_REFLECT);
    cairo_matrix_t m;
    // The matrix maps user space onto the unit square, translating first and scaling after: for r
    // at 20, 10 sized 100 x 50, the point (120, 10) lands on (1, 0). The 1e-3 floor keeps an empty
    // size from dividing by zero.
    cairo_matrix_init_scale(&m, 1.0 / std::max(r.width, 1e-3f), 1.0 / std::max(r.height, 1e-3f));
    cairo_matrix_translate(&m, -r.left, -r.top);
    cairo_pattern_set_matrix(pattern.get(), &m);
    return pattern;
}

void FillGradientRect(cairo_t* cr, const RectF& r, Argb colour1, Argb colour2, GradientMode mode) {
    if (r.width - 1 <= 0 || r.height - 1 <= 0) return;
    CairoStateSaver saver(cr);
    PatternPtr pattern = MakeGradient(r, colour1, colour2, mode);
    cairo_set_source(cr, pattern.get());
    cairo_new_path(cr);
    cairo_rectangle(cr, r.left, r.top, r.width - 1, r.height - 1);
    cairo_fill(cr);
}

void FillPath(cairo_t* cr, const Path& path, Argb colour) {
    CairoStateSaver saver(cr);
    SetSourceArgb(cr, colour);
    SetFillRule(cr, path.Mode());
    cairo_new_path(cr);
    path.AppendArea(cr);
    cairo_fill(cr);
}

void DrawPath(cairo_t* cr, const Path& path, const Pen& pen) {
    CairoStateSaver saver(cr);
    ApplyPen(cr, pen);
    cairo_new_path(cr);
    path.AppendOutline(cr);
    cairo_stroke(cr);
}

void FillRoundRect(cairo_t* cr, const RectF& r, float diameter, Argb colour) {
    FillPath(cr, RoundRectPath(r, diameter), colour);
}

void DrawRoundRect(cairo_t* cr, const RectF& r, float diameter, Argb colour, DashStyle dash, float width) {
    DrawPath(cr, RoundRectPath(r, diameter), Pen{colour, width, dash});
}

void DrawLineF(cairo_t* cr, Argb colour, float x1, float y1, float x2, float y2, float width) {
    CairoStateSaver saver(cr);
    ApplyPen(cr, Pen{colour, width, DashStyle::Solid});
    // Square caps: the end pixels are covered whole, as the toolkit's lines
    // from (left, top) to (left + width - 1, top) expect.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    cairo_new_path(cr);
    // The half-pixel shift puts the ends on pixel centres, so a width-1 line from (0, 0) to (9, 0)
    // covers row 0 for x 0..9.
    cairo_move_to(cr, x1 + 0.5, y1 + 0.5);
    cairo_line_to(cr, x2 + 0.5, y2 + 0.5);
    cairo_stroke(cr);
}

void DrawBorder(cairo_t* cr, const RectF& r, std::uint32_t style, std::optional<Argb> colour, float width) {
    // right and bottom are the last pixel column and row, not the edge past them.
    float l = r.left, t = r.top, right = r.left + r.width - 1, bottom = r.top + r.height - 1;
    const Argb black160 = MakeArgb(Rgb(0, 0, 0), 160), black168 = MakeArgb(Rgb(0, 0, 0), 168);
    const Argb white245 = MakeArgb(Rgb(255, 255, 255), 245);
    RectF outline{r.left, r.top, r.width - 1, r.height - 1};
    switch (style) {
    case kBorderNone:
        return;
    case kBorderSunken:
        // A sunken border draws a dark top and left at full width over a light bottom and right at
        // half width.
        DrawLineF(cr, black160, l, t, right, t, width);
        DrawLineF(cr, black160, l, t, l, bottom, width);
        DrawLineF(cr, white245, l, bottom, right, bottom, width / 2);
        DrawLineF(cr, white245, right, t, right, bottom, width / 2);
        return;
    case kBorderRaised:
        // A raised border draws a light top and left at half width, stopping two pixels short of
        // the far corners, over a dark bottom and right at full width.
        DrawLineF(cr, white245, l, t, right - 2, t, width / 2);
        DrawLineF(cr, white245, l, t, l, bottom - 2, width / 2);
        DrawLineF(cr, black168, l, bottom, right, bottom, width);
        DrawLineF(cr, black168, right, t, right, bottom, width);
        return;
    case kBorderFlat: {
        Path p;
        p.AddRectangle(outline);
        DrawPath(cr, p, Pen{colour.value_or(MakeArgb(Rgb(100, 100, 100))), width, DashStyle::Solid});
        return;
    }
    case kBorderDashed: {
        Path p;
        p.AddRectangle(outline);
        DrawPath(cr, p, Pen{colour.value_or(MakeArgb(Rgb(0, 0, 0), 120)), width, DashStyle::Dash});
        return;
    }
    default: {
        Path p;
        p.AddRectangle(outline);
        // Any other style number is itself used as the ARGB colour of a solid outline, and the
        // colour argument is not read.
        DrawPath(cr, p, Pen{style, width, DashStyle::Solid});
        return;
    }
    }
}

// Twice the length must fit, so that fades of opposite edges never overlap:
// 300 pixels fade over 100, 150 over 75.
float FadeLength(float extent, float length) { return extent > 2 * length ? length : extent / 2; }

void EdgeFade(cairo_t* cr, const RectF& rect, Argb colour, float length, unsigned edges, float offset) {
    // r is the rect shifted by offset; the top and left fades are drawn back at the unshifted
    // corner, while the bottom and right ones sit at the shifted far edges.
    RectF r = rect.Offset(offset, offset);
    float u = FadeLength(r.width, length), v = FadeLength(r.height, length);
    Argb clear = WithAlpha(colour, 0);
    if (edges & kFadeTop)
        FillGradientRect(cr, {r.left - offset, r.top - offset, r.width, v}, colour, clear, GradientMode::Vertical);
    if (edges & kFadeLeft)
        FillGradientRect(cr, {r.left - offset, r.top - offset, u, r.height}, colour, clear,
                         GradientMode::Horizontal);
    // The bottom and right strips are one pixel longer than the fade to make up for
    // FillGradientRect's one-pixel trim, so they reach r's far edge; their gradient runs from
    // clear to colour, strongest at the edge.
    if (edges & kFadeBottom)
        FillGradientRect(cr, {r.left, r.top + r.height - v, r.width, v + 1}, clear, colour, GradientMode::Vertical);
    if (edges & kFadeRight)
        FillGradientRect(cr, {r.left + r.width - u, r.top, u + 1, r.height}, clear, colour,
                         GradientMode::Horizontal);
}

void DrawShadow(cairo_t* cr, const RectF& rect, bool rounded, Argb colour) {
    // Four rings are drawn, each one pixel larger on every side and fainter than the last: a rect
    // at 10, 10 sized 100 x 50 gives rings starting at 10, 9, 8 and 7, growing up to 106 x 56,
    // with alphas from 45 down to 5 and corners widening.
    static constexpr int kAlphas[4] = {45, 25, 10, 5};
    static constexpr float kRounded[4] = {10, 12, 15, 18};
    static constexpr float kSquare[4] = {1, 4, 7, 11};
    RectF r = rect;
    for (int i = 0; i < 4; ++i) {
        DrawRoundRect(cr, r, rounded ? kRounded[i] : kSquare[i], WithAlpha(colour, kAlphas[i]));
        AdjustRectF(-1, -1, 2, 2, r);
    }
}

// ---- Pictures --------------------------------------------------------------

void DrawImagePart(cairo_t* cr, cairo_surface_t* image, const RectF& wantedSource, const RectF& wantedDest,
                   int alpha) {
    // A null image, an empty size or an alpha of 0 or less draws nothing.
    if (!image || wantedSource.width <= 0 || wantedSource.height <= 0 || wantedDest.width <= 0 ||
        wantedDest.height <= 0 || alpha <= 0)
        return;
    // A source reaching beyond the picture draws nothing there: cut it to the
    // picture and the destination in proportion.
    auto [iw, ih] = ImageSize(image);
    RectF source = wantedSource.Intersect(MakeRectF(0, 0, iw, ih));
    if (source.Empty()) return;
    // The cut source is mapped through the same scale: source -10, 0 sized 20 x 10 on a 100 x 100
    // picture, drawn into dest 0, 0 sized 40 x 20, gives scale 2, a source of 0, 0 sized 10 x 10
    // and a dest of 20, 0 sized 20 x 20.
    float sx = wantedDest.width / wantedSource.width, sy = wantedDest.height / wantedSource.height;
    RectF dest{wantedDest.left + (source.left - wantedSource.left) * sx,
               wantedDest.top + (source.top - wantedSource.top) * sy, source.width * sx, source.height * sy};
    CairoStateSaver saver(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, dest.left, dest.top, dest.width, dest.height);
    cairo_clip(cr);
    SurfacePtr part(cairo_surface_create_for_rectangle(image, source.left, source.top, source.width,
                                                       source.height));
    PatternPtr pattern(cairo_pattern_create_for_surface(part.get()));
    bool scaled = source.width != dest.width || source.height != dest.height;
    // A scaled part takes its edge pixels beyond its edge instead of fading
    // to transparent there, so nine-grid seams and stretched borders stay solid.
    cairo_pattern_set_extend(pattern.get(), scaled ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    cairo_pattern_set_filter(pattern.get(), scaled ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    cairo_matrix_t m;
    // Pattern space is the part itself, so dest maps onto 0..source size: translate by -dest
    // first, then scale by source over dest.
    cairo_matrix_init_scale(&m, source.width / dest.width, source.height / dest.height);
    cairo_matrix_translate(&m, -dest.left, -dest.top);
    cairo_pattern_set_matrix(pattern.get(), &m);
    cairo_set_source(cr, pattern.get());
    if (alpha >= 255)
        cairo_paint(cr);
    else
        cairo_paint_with_alpha(cr, alpha / 255.0);
}

void DrawImageStretched(cairo_t* cr, cairo_surface_t* image, const RectF& r) {
    DrawImagePart(cr, image, MakeRectF(0, 0, ImageSize(image).first, ImageSize(image).second), r);
}

void DrawImageNatural(cairo_t* cr, cairo_surface_t* image, const RectF& r, Placement placement) {
    auto [iw, ih] = ImageSize(image);
    if (iw <= 0 || ih <= 0) return;
    float left = r.left, top = r.top;
    if (placement == Placement::Centred) {
        // Centred puts the picture's middle on r's, rounded to whole pixels: a 100-wide picture in
        // a 60-wide rectangle starts 20 to its left, and a narrower one starts inside it. Nothing
        // clips the picture to r.
        left -= std::lround((iw - r.width) / 2);
        top -= std::lround((ih - r.height) / 2);
    }
    DrawImagePart(cr, image, MakeRectF(0, 0, iw, ih), {left, top, static_cast<float>(iw), static_cast<float>(ih)});
}

void DrawImageAlpha(cairo_t* cr, cairo_surface_t* image, const RectF& r, int alpha) {
    if (alpha >= 255) {
        DrawImageStretched(cr, image, r);
        return;
    }
    // Below full alpha the picture is not stretched: the top-left part the size of r is drawn into
    // r at 1:1.
    DrawImagePart(cr, image, {0, 0, r.width, r.height}, r, alpha);
}

void DrawNineGrid(cairo_t* cr, cairo_surface_t* image, const RectF& dest, const RectF& margins,
                  std::optional<int> alpha) {
    auto [iwi, ihi] = ImageSize(image);
    if (iwi <= 0 || ihi <= 0) return;
    float iw = iwi, ih = ihi;
    // margins holds the widths of the fixed left, top, right and bottom borders, with right and
    // bottom stored in the width and height fields.
    float l = margins.left, t = margins.top, r = margins.width, b = margins.height;
    // These arrays are the column and row cuts: a 30 x 30 picture with margins of 10, drawn into
    // dest 0, 0 sized 100 x 50, is cut at 0, 10, 20, 30 in the source and at columns 0, 10, 90,
    // 100 in the dest. The corners stay 10 x 10, the edges stretch along one axis and the centre
    // along both.
    float sx[4] = {0, l, iw - r, iw}, sy[4] = {0, t, ih - b, ih};
    float dx[4] = {dest.left, dest.left + l, dest.left + dest.width - r, dest.left + dest.width};
    float dy[4] = {dest.top, dest.top + t, dest.top + dest.height - b, dest.top + dest.height};
    // No alpha means opaque, and a given alpha is clamped to 0..255.
    int a = alpha ? std::clamp(*alpha, 0, 255) : 255;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            DrawImagePart(cr, image, {sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row]},
                          {dx[col], dy[row], dx[col + 1] - dx[col], dy[row + 1] - dy[row]}, a);
}

}  // namespace vidmora::toolkit
