// The toolkit's windowless scroll bar: an arrow button at each end, a track
// between them and a thumb whose length shrinks as the range grows.
//
// Its owner (a list view, an edit box) sets the range and the position and
// hears of the user's changes through OnScroll; setting the position from
// code never calls OnScroll. While the pointer is away the bar can show only
// a faint thumb; when the pointer enters, arrows and track fade in.
//
// An arrow held down steps the position once every 100 ms, starting with the
// first tick, so a press shorter than that changes nothing. A press on the
// track outside the thumb does not page: only the arrows, the thumb and the
// wheel move the position.
//
// Thread contract: like every control, a scroll bar belongs to the UI thread
// of its host window.
#pragma once

#include <optional>

#include "toolkit/core/callback.h"
#include "toolkit/core/control.h"

namespace vidmora::toolkit {

enum class ScrollOrientation { kHorizontal = 1, kVertical = 2 };

struct ScrollBarOptions {
    int minimum = 0;
    int maximum = 100;
    int page_size = 10;
    int step = 1;
    // Notify on every position change while the thumb is dragged, or
    // only once when it is let go.
    bool live_tracking = true;
    ScrollOrientation orientation = ScrollOrientation::kHorizontal;
    // Plain repaints show only a faint thumb.
    bool faint_when_idle = true;
    Visibility visibility = Visibility::kShown;
};

class ScrollBar : public Control {
public:
    // The parts a press can hold, in hit-test order.
    enum class Part { kNone = 0, kFirstArrow = 1, kSecondArrow = 2, kThumb = 3, kTrack = 4 };

    // The position starts at the minimum.
    ControlHandle CreateScrollBar(ParentRef parent, int left, int top, int width, int height,
                                  const ScrollBarOptions& options = {});

    // Setting the position stores it as given (no clamping) and repaints;
    // the owner is not notified.
    int Position(std::optional<int> set = std::nullopt);
    // A new minimum raises a position below it.
    int Minimum(std::optional<int> set = std::nullopt);
    // A new maximum brings the position back into the range and sizes the thumb.
    int Maximum(std::optional<int> set = std::nullopt);
    // Kept for the owner; the bar itself does not page.
    int PageSize(std::optional<int> set = std::nullopt);
    int Step(std::optional<int> set = std::nullopt);
    bool LiveTracking(std::optional<bool> set = std::nullopt);
    bool FaintWhenIdle(std::optional<bool> set = std::nullopt);
    // The handler of the user's changes: called with (parent control,
    // position) when the bar lies on a control, else with (position).
    void OnScroll(Callback handler) { on_scroll_ = std::move(handler); }

    // The geometry, in the control's own coordinates.
    ScrollOrientation orientation() const { return orientation_; }
    int thumb_length() const { return thumb_length_; }
    const RectF& track() const { return track_; }
    const RectF& first_arrow() const { return first_arrow_; }
    const RectF& second_arrow() const { return second_arrow_; }
    RectF ThumbRect() const;
    Part pressed_part() const { return pressed_part_; }
    // Where the thumb starts along the axis for the current position.
    int ThumbOffset() const;
    // The position a thumb start at this pixel along the axis stands for.
    int ValueFromPixel(int pixel) const;

protected:
    bool OnPaintRequested() override;
    bool OnMouseMove(const MouseEvent& e) override;
    bool OnMouseDown(const MouseEvent& e) override;
    bool OnMouseUp(const MouseEvent& e) override;
    bool OnWheel(const WheelEvent& e) override;
    bool OnTimer(Word id) override;
    bool OnMouseEnter(const CrossingEvent& e) override;
    bool OnMouseLeave(const CrossingEvent& e) override;
    bool OnSizeChanged(const SizeEvent& e) override;
    bool OnTransitionEnd() override;
    bool OnDestroyed() override;
    bool TakesPress() const override { return true; }

private:
    enum class PaintKind { kPlain, kMove, kPress };
    // What the bar showed last; a move that would show the same is not drawn.
    struct Look {
        bool faint = true;
        Part highlighted = Part::kNone;
        int thumb_start = 0;
        int thumb_length = 0;
        bool operator==(const Look&) const = default;
    };

    void LayoutScrollBar(int width, int height);
    void UpdateThumbLength();
    void NotifyScroll();
    // A plain repaint, a pointer move or a press at a point of the host.
    void PaintScrollBar(PaintKind kind, std::optional<PointF> pointer = std::nullopt);
    void Draw(cairo_t* cr, const Look& look) const;
    Part PartAt(float x, float y) const;
    // Along the bar's axis, in the control's own coordinates.
    float AxisOf(const PointF& host_point) const;
    int TrackStart() const;
    int TrackLength() const;
    bool HoldsPress() const;
    bool ArrowHeld() const { return pressed_part_ == Part::kFirstArrow || pressed_part_ == Part::kSecondArrow; }
    // Moves the position by a number of steps within the range; false when it did not move.
    bool StepBy(int steps);

    int minimum_ = 0;
    int maximum_ = 100;
    int page_size_ = 10;
    int step_ = 1;
    bool live_tracking_ = true;
    ScrollOrientation orientation_ = ScrollOrientation::kHorizontal;
    Part pressed_part_ = Part::kNone;
    bool faint_when_idle_ = true;
    int position_ = 0;
    int thumb_length_ = 0;
    int drag_offset_ = 0;
    RectF track_;
    RectF first_arrow_;
    RectF second_arrow_;
    Callback on_scroll_;
    std::optional<Look> drawn_;
};

}  // namespace vidmora::toolkit
