// The progress bar: a horizontal or vertical bar filled with a two-colour
// gradient, shaded, on an optional background, rounded or square like its
// host's frame. A vertical bar fills from the bottom.
//
// The application's seek and volume bars are progress bars: with a seek
// handler set, a press on the bar and dragging it report the position under
// the pointer (the play bar seeks with it) and move the bar there. A bar
// whose maximum equals its minimum draws empty.
//
// Thread contract: like every control, a progress bar belongs to the UI
// thread of its host window.
#pragma once

#include <optional>

#include "toolkit/controls/control_property.h"
#include "toolkit/core/callback.h"
#include "toolkit/core/colour.h"

namespace vidmora::toolkit {

struct ProgressOptions {
    int position = 0;
    int minimum = 0;
    int maximum = 100;
    bool vertical = false;
    Argb bar_colour1 = MakeArgb(Rgb(0, 136, 255), 230);
    Argb bar_colour2 = MakeArgb(Rgb(0, 224, 128), 230);
    Argb border_colour = MakeArgb(Rgb(0, 0, 0), 80);
    Argb background = MakeArgb(Rgb(255, 255, 255), 210);  // 0 = none
    std::optional<bool> rounded;  // not given: the host's frame style
    Visibility visibility = Visibility::kShown;
};

class ProgressBar : public Control {
public:
    ControlHandle CreateProgress(ParentRef parent, int left, int top, int width, int height,
                                 const ProgressOptions& options = {});

    // Either colour may be left as it is.
    void BarColours(std::optional<Argb> colour1, std::optional<Argb> colour2 = std::nullopt);
    Argb BackgroundColour(std::optional<Argb> set = std::nullopt) { return SetAndRepaint(*this, background_, set); }
    int Position(std::optional<int> set = std::nullopt) { return SetAndRepaint(*this, position_, set); }
    int Minimum(std::optional<int> set = std::nullopt) { return SetAndRepaint(*this, minimum_, set); }
    int Maximum(std::optional<int> set = std::nullopt) { return SetAndRepaint(*this, maximum_, set); }
    bool vertical() const { return vertical_; }
    bool rounded() const { return rounded_; }
    // The length the last paint filled, in pixels.
    int filled_length() const { return filled_; }

    // Called with (position) when the user presses or drags the bar to a
    // position; the bar shows it at once.
    void OnSeek(Callback handler) { on_seek_ = std::move(handler); }
    // The position a point of the host stands for, within the range.
    int PositionAt(float x, float y) const;

protected:
    // Hooks for bars that draw parts of their own: a true answer skips the
    // background and border, or the bar.
    virtual bool OnDrawBackground(PaintContext& context) { return false; }
    virtual bool OnDrawBar(PaintContext& context, const RectF& bar) { return false; }

    void OnPaint(PaintContext& context) override;
    bool OnPaintRequested() override;
    bool OnMouseDown(const MouseEvent& e) override;
    bool OnMouseMove(const MouseEvent& e) override;
    bool TakesPress() const override { return static_cast<bool>(on_seek_); }

private:
    RectF BarArea() const { return RectF{2, 2, bounds().width - 4, bounds().height - 4}; }
    void Clip(cairo_t* cr, const RectF& r) const;
    void SeekTo(const MouseEvent& e);

    int position_ = 0;
    int minimum_ = 0;
    int maximum_ = 100;
    bool vertical_ = false;
    Argb bar1_ = 0;
    Argb bar2_ = 0;
    Argb border_ = 0;
    bool rounded_ = true;
    Argb background_ = 0;
    int filled_ = 0;
    Callback on_seek_;
};

}  // namespace vidmora::toolkit
