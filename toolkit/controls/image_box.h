// A windowless control that shows one picture: stretched, centred, at its
// natural size or as a nine-grid, on an optional background colour with an
// optional border. Multi-frame pictures (animated GIF) play frame by frame,
// each frame shown for the delay stored with it.
//
// An animated box keeps exactly one timer (its identifier is the control's
// handle) while it shows a multi-frame picture; replacing the picture starts
// again at the first frame, optionally through a transition. Bytes that do
// not decode leave no picture: background, border and focus mark still draw.
//
// Thread contract: like every control, an image box belongs to the UI thread
// of its host window.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "toolkit/controls/icon_to_image.h"
#include "toolkit/core/control.h"
#include "toolkit/core/image.h"

namespace vidmora::toolkit {

enum class ImageDrawMode { kNatural = 0, kStretched = 1, kCentred = 2, kNineGrid = 3 };

struct ImageBoxOptions {
    bool animate = true;
    Argb background = 0;  // 0 = none
    // A stored delay of 0 would spin through the frames: show such frames
    // for 10 hundredths instead.
    bool fix_zero_delays = false;
    ImageDrawMode mode = ImageDrawMode::kStretched;
    // {left, top, right, bottom} in a RectF's four fields; empty draws a
    // nine-grid box like kNatural.
    RectF nine_grid;
    std::uint32_t border = 0;  // a DrawBorder style or colour; 0 = none
    Visibility visibility = Visibility::kShown;
};

// How a replaced picture comes in: at once (no style) or through a transition.
struct ImageChange {
    std::optional<TransitionStyle> style;
    int frames = 5;
    int interval_ms = 60;
    bool repaint = true;
};

class ImageBox : public Control {
public:
    using Bytes = std::vector<std::uint8_t>;

    ControlHandle CreateImageBox(ParentRef parent, int left, int top, int width, int height,
                                 std::span<const std::uint8_t> image, const ImageBoxOptions& options = {});
    // A box that shows an icon; it never animates. Host windows show their
    // window icon in one.
    ControlHandle CreateIconBox(ParentRef parent, int left, int top, int width, int height, const Icon& icon,
                                Argb background = 0, ImageDrawMode mode = ImageDrawMode::kStretched,
                                std::uint32_t border = 0, Visibility visibility = Visibility::kShown);

    // Turning animation on or off shows the first frame again.
    bool Animate(std::optional<bool> set = std::nullopt);
    // Replaces the picture; returns a copy of the stored bytes (also when
    // called with nothing, to read them).
    Bytes SetImage(std::optional<std::span<const std::uint8_t>> image = std::nullopt, const ImageChange& change = {});
    Argb BackgroundColour(std::optional<Argb> set = std::nullopt);

    bool has_picture() const { return static_cast<bool>(picture_); }
    // 1-based; 0 without a picture.
    int current_frame() const { return current_frame_; }
    int frame_count() const { return frame_count_; }
    // In hundredths of a second, one a frame (or the single entry 10).
    const std::vector<int>& frame_delays() const { return delays_; }
    ImageDrawMode mode() const { return mode_; }

protected:
    bool OnPaintRequested() override;
    bool OnShown() override;
    bool OnTimer(Word id) override;
    bool OnTransitionEnd() override;
    bool OnDestroyed() override;

private:
    // Draws the current frame and schedules the next one.
    void PaintImageBox();
    void Decode();
    // How long the frame (1-based) shows, in milliseconds.
    int FrameMs(int frame) const;
    void StopTimer();

    Bytes source_;
    ImagePtr picture_;
    bool animate_ = true;
    std::uint32_t border_ = 0;
    int current_frame_ = 0;
    int frame_count_ = 0;
    Argb background_ = 0;
    std::vector<int> delays_;
    ImageDrawMode mode_ = ImageDrawMode::kStretched;
    bool fix_zero_delays_ = false;
    RectF nine_grid_;
    std::optional<TransitionStyle> change_style_;
};

}  // namespace vidmora::toolkit
