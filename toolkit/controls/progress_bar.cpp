/*
 * Draws a progress bar control. CreateProgress copies the options into fields. Each paint lays
 * down the background and its shading, then works out the filled length from the position within
 * minimum..maximum. It fills that part with the bar gradient, clipped to a rounded or square
 * shape, and draws the border last. With a seek handler set, presses and drags are mapped back to
 * a position through PositionAt and move the bar there.
 */
#include "toolkit/controls/progress_bar.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "toolkit/core/drawing.h"
#include "toolkit/core/host_window.h"

namespace vidmora::toolkit {

namespace {

// kCorner rounds the outer frame and border; kBarEllipse rounds the clip of the inner bar.
constexpr float kCorner = 6;
constexpr int kBarEllipse = 3;
// The shading over the background, and the stronger one over the bar.
constexpr Argb kBackgroundShade = 0x33000000;
constexpr Argb kBarShade = 0x51000000;

}  // namespace

ControlHandle ProgressBar::CreateProgress(ParentRef parent, int left, int top, int width, int height,
                                          const ProgressOptions& options) {
    position_ = options.position;
    minimum_ = options.minimum;
    maximum_ = options.maximum;
    vertical_ = options.vertical;
    bar1_ = options.bar_colour1;
    bar2_ = options.bar_colour2;
    border_ = options.border_colour;
    background_ = options.background;
    rounded_ = options.rounded.value_or(HostIsRounded(parent));
    CreateOptions create;
    create.visibility = options.visibility;
    // Never takes the keyboard focus.
    create.focusability = Focusability::kNotFocusable;
    return Create(parent, MakeRectF(left, top, width, height), ControlKind::kProgressBar, create);
}

void ProgressBar::BarColours(std::optional<Argb> colour1, std::optional<Argb> colour2) {
    if (colour1) bar1_ = *colour1;
    if (colour2) bar2_ = *colour2;
    Paint();
}

bool ProgressBar::OnPaintRequested() {
    Repaint();
    return true;
}

// Intersects with the current clip, so callers wrap it in a CairoStateSaver to undo it. The
// rounded region is built on whole pixels through Px.
void ProgressBar::Clip(cairo_t* cr, const RectF& r) const {
    if (rounded_) {
        RegionPtr region = RoundRectRegion(Px(r.left), Px(r.top), Px(r.left + r.width), Px(r.top + r.height),
                                           kBarEllipse, kBarEllipse);
        SetClipRegion(cr, region.get(), ClipCombine::Intersect);
    } else {
        SetClipRectF(cr, r, ClipCombine::Intersect);
    }
}

void ProgressBar::OnPaint(PaintContext& context) {
    cairo_t* cr = context.graphics;
    const RectF R = context.rect;
    // The bar area sits 2 pixels inside the frame on every side, as BarArea does.
    RectF bar{R.left + 2, R.top + 2, R.width - 4, R.height - 4};
    // Across the bar the shading runs top to bottom (horizontal bar) or left
    // to right (vertical bar).
    GradientMode across = vertical_ ? GradientMode::Horizontal : GradientMode::Vertical;

    bool own_background = OnDrawBackground(context);
    if (!own_background) {
        if (background_ != 0) {
            if (rounded_)
                FillRoundRect(cr, R, kCorner, background_);
            else
                FillRectF(cr, R, background_);
        }
        CairoStateSaver saver(cr);
        Clip(cr, bar);
        // The shading spans the whole frame but is clipped to the inner bar area.
        FillGradientRect(cr, R, 0, kBackgroundShade, across);
    }

    // An empty range has no filled part.
    std::int64_t range = static_cast<std::int64_t>(maximum_) - minimum_;
    // 64-bit arithmetic keeps maximum - minimum from overflowing. done is clamped into 0..range,
    // so a position outside the range draws the bar empty or full.
    std::int64_t done = std::clamp<std::int64_t>(static_cast<std::int64_t>(position_) - minimum_, 0, std::max<std::int64_t>(range, 0));
    if (vertical_) {
        // Example: inner height 96, range 0..100, position 25: lround(96 × 25 / 100) = 24 pixels.
        // The fill is placed bottom-up, with its top 26 above the frame's bottom.
        filled_ = range > 0 ? static_cast<int>(std::lround(bar.height * static_cast<double>(done) / range)) : 0;
        bar.height = static_cast<float>(filled_);
        bar.top = R.top + R.height - filled_ - 2;
    } else {
        // Example: inner width 196, range 0..100, position 50: 98 pixels filled from the left.
        filled_ = range > 0 ? static_cast<int>(std::lround(static_cast<double>(done) * bar.width / range)) : 0;
        bar.width = static_cast<float>(filled_);
    }

    // The gradient spans the whole frame and is clipped to the filled part, so its colours stay in
    // place as the bar grows.
    if (filled_ > 0 && !OnDrawBar(context, bar)) {
        CairoStateSaver saver(cr);
        Clip(cr, bar);
        if (vertical_)
            FillGradientRect(cr, R, bar2_, bar1_, GradientMode::Vertical);
        else
            FillGradientRect(cr, R, bar1_, bar2_, GradientMode::Horizontal);
        FillGradientRect(cr, R, 0, kBarShade, across);
    }

    // A subclass that draws its own background also draws its own border.
    if (!own_background) {
        if (rounded_)
            DrawRoundRect(cr, R, kCorner, border_);
        else
            DrawBorder(cr, R, border_);
    }
}

// Inverse of the fill. BarArea is relative to the control, so the host point is first made
// relative to the control's bounds. Example: horizontal, width 200 (area 196), x 100 past
// bounds.left, range 0..100: along = 98, fraction = 0.5, result 50.
int ProgressBar::PositionAt(float x, float y) const {
    RectF area = BarArea();
    std::int64_t range = static_cast<std::int64_t>(maximum_) - minimum_;
    float extent = vertical_ ? area.height : area.width;
    if (range <= 0 || extent <= 0) return minimum_;
    // Along the bar from where it starts filling: the left, or the bottom.
    float along = vertical_ ? (area.top + area.height) - (y - bounds().top) : (x - bounds().left) - area.left;
    double fraction = std::clamp(static_cast<double>(along) / extent, 0.0, 1.0);
    return minimum_ + static_cast<int>(std::lround(fraction * static_cast<double>(range)));
}

void ProgressBar::SeekTo(const MouseEvent& e) {
    int value = PositionAt(static_cast<float>(e.x), static_cast<float>(e.y));
    if (value != position_) Position(value);
    // The handler is called on every seek, even when the value did not change.
    on_seek_(value);
}

bool ProgressBar::OnMouseDown(const MouseEvent& e) {
    if (!on_seek_) return false;
    SeekTo(e);
    return true;
}

bool ProgressBar::OnMouseMove(const MouseEvent& e) {
    // Only a drag seeks: the host sends the pressed control every move.
    HostWindow* h = host();
    // A move counts only while the button is held and this bar is the pressed control.
    if (!on_seek_ || !h || !h->input().button_held() || h->input().pressed() != CreatedHandle()) return false;
    SeekTo(e);
    return true;
}

}  // namespace vidmora::toolkit
