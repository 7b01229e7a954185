/*
 * Draws and drives a thin scroll bar: two arrows, and a track holding a thumb whose length depends
 * on the track length and the maximum. PaintScrollBar does all the drawing and also moves a
 * dragged thumb and records the pressed part. It keeps the last drawn Look, so a move that changes
 * nothing skips the repaint. A press starts a repeat timer that steps the position while an arrow
 * is held. Drags, wheel and timer changes reach the scroll handler through NotifyScroll, which
 * stays silent while there is no thumb.
 */
#include "toolkit/controls/scroll_bar.h"

#include <algorithm>
#include <cstdint>

#include "toolkit/core/drawing.h"
#include "toolkit/core/host_window.h"
#include "toolkit/core/window_port.h"

namespace vidmora::toolkit {

namespace {

// Shortest thumb in pixels, whatever the maximum.
constexpr int kMinimumThumb = 30;
// Arrow repeat interval in milliseconds, given to SetTimer.
constexpr int kRepeatMs = 100;
constexpr int kFadeFrames = 5;
constexpr int kTransitionInterval = 60;
// Each wheel notch moves as far as three arrow steps, like a few lines of text.
constexpr int kStepsPerNotch = 3;
// One wheel notch. OnWheel steps by delta × 3 / 120, so a delta of 120 gives 3 steps and any delta
// under 40 moves nothing.
constexpr int kWheelNotch = 120;

// Black at the given alpha: the bar is drawn in shades over whatever lies below.
constexpr Argb Shade(int alpha) { return static_cast<Argb>(alpha) << 24; }
constexpr Argb kArrowHot = Shade(160);
constexpr Argb kArrowIdle = Shade(100);
constexpr Argb kTrackFill = Shade(40);
constexpr Argb kTrackOutline = Shade(30);
constexpr Argb kThumbFill = Shade(110);
constexpr Argb kThumbOutline = Shade(80);
constexpr float kArrowCorner = 4;
constexpr float kBarCorner = 6;

// The thumb length is l² / (l + maximum), never below 30, and 0 (no thumb) when maximum is not
// positive. Example: track 100, maximum 100: 10000 / 200 = 50. With maximum 1000 it gives 9,
// raised to 30.
int ThumbLengthFor(int track_length, int maximum) {
    if (maximum <= 0) return 0;
    std::int64_t l = track_length;
    return std::max<int>(kMinimumThumb, static_cast<int>(l * l / (l + maximum)));
}

}  // namespace

ControlHandle ScrollBar::CreateScrollBar(ParentRef parent, int left, int top, int width, int height,
                                         const ScrollBarOptions& options) {
    minimum_ = options.minimum;
    maximum_ = options.maximum;
    page_size_ = options.page_size;
    step_ = options.step;
    live_tracking_ = options.live_tracking;
    orientation_ = options.orientation;
    faint_when_idle_ = options.faint_when_idle;
    // The position starts at the minimum; the pressed part and the drawn look start empty.
    position_ = minimum_;
    pressed_part_ = Part::kNone;
    drawn_.reset();
    LayoutScrollBar(width, height);
    CreateOptions create;
    create.visibility = options.visibility;
    create.focusability = Focusability::kFocusable;
    create.transition_interval = kTransitionInterval;
    return Create(parent, MakeRectF(left, top, width, height), ControlKind::kScrollBar, create);
}

// Fixed sizes: 9-pixel arrows at each end and an 8-pixel track, 1 pixel in, filling the gap
// between them. The thumb length is recomputed because it depends on the track length.
void ScrollBar::LayoutScrollBar(int w, int h) {
    if (orientation_ == ScrollOrientation::kHorizontal) {
        first_arrow_ = MakeRectF(0, 0, 9, 10);
        second_arrow_ = MakeRectF(w - 9, 0, 9, 10);
        track_ = MakeRectF(10, 1, w - 20, 8);
    } else {
        first_arrow_ = MakeRectF(0, 0, 10, 9);
        second_arrow_ = MakeRectF(0, h - 9, 10, 9);
        track_ = MakeRectF(1, 10, 8, h - 20);
    }
    UpdateThumbLength();
}

void ScrollBar::UpdateThumbLength() { thumb_length_ = ThumbLengthFor(TrackLength(), maximum_); }

int ScrollBar::TrackStart() const {
    return Px(orientation_ == ScrollOrientation::kHorizontal ? track_.left : track_.top);
}

int ScrollBar::TrackLength() const {
    return Px(orientation_ == ScrollOrientation::kHorizontal ? track_.width : track_.height);
}

// Maps the position linearly onto start..start + travel, where travel is the track length minus
// the thumb. Example: start 10, length 180, thumb 30, range 0..100, position 50: 10 + 50 × 150 /
// 100 = 85.
int ScrollBar::ThumbOffset() const {
    // An empty range (maximum at the minimum) has nowhere else to put the thumb.
    if (position_ <= minimum_ || maximum_ <= minimum_) return TrackStart();
    std::int64_t travel = TrackLength() - thumb_length_;
    return TrackStart() + static_cast<int>((static_cast<std::int64_t>(position_) - minimum_) * travel /
                                           (static_cast<std::int64_t>(maximum_) - minimum_));
}

// Inverse of ThumbOffset, clamped to the range ends. Example with the same bar: pixel 85 gives 75
// × 100 / 150 = 50.
int ScrollBar::ValueFromPixel(int p) const {
    int start = TrackStart();
    int travel = TrackLength() - thumb_length_;
    if (p <= start || travel <= 0) return minimum_;
    if (p >= start + travel) return maximum_;
    return static_cast<int>(static_cast<std::int64_t>(p - start) * (static_cast<std::int64_t>(maximum_) - minimum_) /
                            travel) +
           minimum_;
}

RectF ScrollBar::ThumbRect() const {
    RectF r = track_;
    if (orientation_ == ScrollOrientation::kHorizontal) {
        r.left = static_cast<float>(ThumbOffset());
        r.width = static_cast<float>(thumb_length_);
    } else {
        r.top = static_cast<float>(ThumbOffset());
        r.height = static_cast<float>(thumb_length_);
    }
    return r;
}

// The coordinate along the bar, relative to the control.
float ScrollBar::AxisOf(const PointF& p) const {
    return orientation_ == ScrollOrientation::kHorizontal ? p.x - bounds().left : p.y - bounds().top;
}

// Checked in order, so arrows win over the thumb and the thumb over the track. With no thumb, only
// arrows and track can be hit.
ScrollBar::Part ScrollBar::PartAt(float x, float y) const {
    if (RectContains(first_arrow_, x, y)) return Part::kFirstArrow;
    if (RectContains(second_arrow_, x, y)) return Part::kSecondArrow;
    if (thumb_length_ > 0 && RectContains(ThumbRect(), x, y)) return Part::kThumb;
    if (RectContains(track_, x, y)) return Part::kTrack;
    return Part::kNone;
}

// True only while a button is held with this bar as the pressed control.
bool ScrollBar::HoldsPress() const {
    HostWindow* h = host();
    return h && h->input().button_held() && h->input().pressed() == CreatedHandle();
}

// Passes the parent control's handle first when the bar has a parent.
void ScrollBar::NotifyScroll() {
    if (thumb_length_ == 0 || !on_scroll_) return;
    if (ControlHandle parent = GetParent())
        on_scroll_(parent, position_);
    else
        on_scroll_(position_);
}

void ScrollBar::PaintScrollBar(PaintKind kind, std::optional<PointF> pointer) {
    // A dragged thumb follows the pointer; a move that lands on the same
    // value draws nothing.
    if (kind == PaintKind::kMove && pointer && pressed_part_ == Part::kThumb && HoldsPress()) {
        // drag_offset_ keeps the pointer's grip within the thumb, so the thumb does not jump to
        // sit under the pointer.
        int value = ValueFromPixel(static_cast<int>(AxisOf(*pointer)) - drag_offset_);
        if (value == position_) return;
        position_ = value;
        // Without live tracking, the drag is reported once, on mouse up.
        if (live_tracking_) NotifyScroll();
    }

    Look look;
    // Only plain paints, such as after the pointer leaves, use the faint look.
    look.faint = kind == PaintKind::kPlain && faint_when_idle_;
    if (!look.faint) {
        // A pressed part stays the part shown, so a drag that leaves the thumb still reads as the
        // thumb.
        Part under = pressed_part_;
        if (under == Part::kNone && pointer)
            under = PartAt(pointer->x - bounds().left, pointer->y - bounds().top);
        if (kind == PaintKind::kPress && pointer) {
            pressed_part_ = under;
            if (under == Part::kThumb) drag_offset_ = static_cast<int>(AxisOf(*pointer)) - ThumbOffset();
        }
        // Only an arrow shows that the pointer is over it, and only while
        // the bar has a range to move through.
        bool arrow = under == Part::kFirstArrow || under == Part::kSecondArrow;
        if (arrow && thumb_length_ > 0) look.highlighted = under;
    }
    look.thumb_start = ThumbOffset();
    look.thumb_length = thumb_length_;
    // Only moves are skipped on an unchanged look; plain and press paints always draw.
    if (kind == PaintKind::kMove && drawn_ == look) return;

    PaintContext context;
    if (BeginRepaint(context)) {
        Draw(context.graphics, look);
        // drawn_ is updated only when the repaint actually began.
        drawn_ = look;
        EndRepaint(context);
    }
    if (kind == PaintKind::kPress) {
        // Started on every press, whatever part was hit; OnTimer kills it on its first tick unless
        // an arrow is held.
        if (WindowPort* window = GetHostWindow()) window->SetTimer(CreatedHandle(), kRepeatMs, nullptr);
    }
}

void ScrollBar::Draw(cairo_t* cr, const Look& look) const {
    bool horizontal = orientation_ == ScrollOrientation::kHorizontal;
    if (!look.faint) {
        for (Part part : {Part::kFirstArrow, Part::kSecondArrow}) {
            const RectF& a = part == Part::kFirstArrow ? first_arrow_ : second_arrow_;
            // Tip and base across the arrow's 9-pixel length; the second arrow points the other way.
            float tip = part == Part::kFirstArrow ? 2 : 6, base = part == Part::kFirstArrow ? 5 : 3;
            Path triangle;
            if (horizontal)
                triangle.AddPolygon({{a.left + tip, a.top + 4.5f}, {a.left + base, a.top + 1}, {a.left + base, a.top + 8}});
            else
                triangle.AddPolygon({{a.left + 4.5f, a.top + tip}, {a.left + 1, a.top + base}, {a.left + 8, a.top + base}});
            if (look.highlighted == part) {
                DrawRoundRect(cr, a, kArrowCorner, kArrowHot);
                FillPath(cr, triangle, kArrowHot);
            } else {
                FillPath(cr, triangle, kArrowIdle);
            }
        }
        FillRoundRect(cr, track_, kBarCorner, kTrackFill);
        DrawRoundRect(cr, track_, kBarCorner, kTrackOutline);
    }
    // The faint look draws only the thumb, in the track's colours.
    if (look.thumb_length > 0) {
        RectF thumb = track_;
        (horizontal ? thumb.left : thumb.top) = static_cast<float>(look.thumb_start);
        (horizontal ? thumb.width : thumb.height) = static_cast<float>(look.thumb_length);
        FillRoundRect(cr, thumb, kBarCorner, look.faint ? kTrackFill : kThumbFill);
        DrawRoundRect(cr, thumb, kBarCorner, look.faint ? kTrackOutline : kThumbOutline);
    }
}

bool ScrollBar::StepBy(int steps) {
    std::int64_t target = static_cast<std::int64_t>(position_) + static_cast<std::int64_t>(steps) * step_;
    // Clamped into minimum..max(minimum, maximum), so an inverted range pins to the minimum.
    // Example: position 95, step 10, one step up gives 105, clamped to 100. Returns whether the
    // position moved.
    int clamped = static_cast<int>(std::clamp<std::int64_t>(target, minimum_, std::max(minimum_, maximum_)));
    if (clamped == position_) return false;
    position_ = clamped;
    return true;
}

bool ScrollBar::OnPaintRequested() {
    PaintScrollBar(PaintKind::kPlain);
    return true;
}

bool ScrollBar::OnMouseMove(const MouseEvent& e) {
    // A held arrow is driven by its timer alone.
    if (!ArrowHeld()) PaintScrollBar(PaintKind::kMove, PointF{static_cast<float>(e.x), static_cast<float>(e.y)});
    return true;
}

bool ScrollBar::OnMouseDown(const MouseEvent& e) {
    PaintScrollBar(PaintKind::kPress, PointF{static_cast<float>(e.x), static_cast<float>(e.y)});
    return true;
}

bool ScrollBar::OnMouseUp(const MouseEvent&) {
    // Reports a thumb drag on release when live tracking is off, then clears the press.
    if (!live_tracking_ && pressed_part_ == Part::kThumb) NotifyScroll();
    pressed_part_ = Part::kNone;
    return true;
}

bool ScrollBar::OnWheel(const WheelEvent& e) {
    // With no thumb the bar has no range, so the wheel is taken without moving anything.
    if (thumb_length_ == 0 || e.delta == 0) return true;
    // Away from the user scrolls towards the minimum, as in a list.
    if (StepBy(-e.delta * kStepsPerNotch / kWheelNotch)) {
        PaintScrollBar(PaintKind::kMove);
        NotifyScroll();
    }
    return true;
}

bool ScrollBar::OnTimer(Word) {
    WindowPort* window = GetHostWindow();
    if (!ArrowHeld()) {
        if (window) window->KillTimer(CreatedHandle());
        return true;
    }
    bool first = pressed_part_ == Part::kFirstArrow;
    bool moved = StepBy(first ? -1 : 1);
    // The repeat ends once the position reaches its end of the range.
    if (window && position_ == (first ? minimum_ : std::max(minimum_, maximum_))) window->KillTimer(CreatedHandle());
    PaintScrollBar(PaintKind::kMove);
    if (moved) NotifyScroll();
    return true;
}

bool ScrollBar::OnMouseEnter(const CrossingEvent&) {
    // The full bar fades in over the faint thumb, and fades back on leaving.
    if (TransitionInterval() != 0) SetTransition(kFadeFrames);
    PaintScrollBar(PaintKind::kMove);
    return true;
}

bool ScrollBar::OnMouseLeave(const CrossingEvent&) {
    if (TransitionInterval() != 0) SetTransition(kFadeFrames);
    PaintScrollBar(PaintKind::kPlain);
    return true;
}

bool ScrollBar::OnSizeChanged(const SizeEvent& e) {
    // Relayout also recomputes the thumb length from the new track length.
    LayoutScrollBar(e.width, e.height);
    return true;
}

bool ScrollBar::OnTransitionEnd() {
    SetTransition(0);
    return true;
}

bool ScrollBar::OnDestroyed() {
    if (WindowPort* window = GetHostWindow()) window->KillTimer(CreatedHandle());
    // Zeroing the thumb length silences NotifyScroll and hides the thumb.
    thumb_length_ = position_ = maximum_ = minimum_ = 0;
    pressed_part_ = Part::kNone;
    on_scroll_ = nullptr;
    drawn_.reset();
    return true;
}

int ScrollBar::Position(std::optional<int> set) {
    // Stored as given, without clamping, and repainted only when the value changes.
    if (set && *set != position_) {
        position_ = *set;
        Paint();
    }
    return position_;
}

int ScrollBar::Minimum(std::optional<int> set) {
    if (set) {
        minimum_ = *set;
        // Raising the minimum pulls the position up to it; the maximum is left as it is.
        position_ = std::max(position_, minimum_);
        Paint();
    }
    return minimum_;
}

int ScrollBar::Maximum(std::optional<int> set) {
    if (set) {
        maximum_ = *set;
        // The position is pulled into minimum..maximum, and the thumb length is recomputed because
        // it depends on the maximum.
        position_ = std::max(std::min(position_, maximum_), minimum_);
        UpdateThumbLength();
        Paint();
    }
    return maximum_;
}

int ScrollBar::PageSize(std::optional<int> set) {
    if (set) page_size_ = *set;
    return page_size_;
}

int ScrollBar::Step(std::optional<int> set) {
    if (set) step_ = *set;
    return step_;
}

bool ScrollBar::LiveTracking(std::optional<bool> set) {
    if (set) live_tracking_ = *set;
    return live_tracking_;
}

bool ScrollBar::FaintWhenIdle(std::optional<bool> set) {
    if (set) faint_when_idle_ = *set;
    return faint_when_idle_;
}

}  // namespace vidmora::toolkit
