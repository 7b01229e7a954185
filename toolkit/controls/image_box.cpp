/*
 * Shows a decoded picture, possibly animated, and steps through its frames with a host-window
 * timer keyed by the control's handle. Decode turns the stored bytes into a picture, a frame count
 * and one delay per frame. PaintImageBox draws the current frame and then arms the timer with the
 * delay of the frame it drew, and OnTimer calls it again. Frames are counted from 1, with 0
 * meaning no picture. Setting new bytes stops the timer before decoding again.
 */
#include "toolkit/controls/image_box.h"

#include <algorithm>

#include "toolkit/core/drawing.h"
#include "toolkit/core/host_window.h"
#include "toolkit/core/window_port.h"

namespace vidmora::toolkit {

namespace {

// Hundredths of a second a frame shows when the picture says nothing.
constexpr int kDefaultDelay = 10;
// The shortest timer period: a frame with a stored delay of 0 that is not
// fixed still leaves the loop room to breathe.
constexpr int kShortestTimerMs = 10;

bool EmptyMargins(const RectF& m) { return m.left == 0 && m.top == 0 && m.width == 0 && m.height == 0; }

}  // namespace

ControlHandle ImageBox::CreateImageBox(ParentRef parent, int left, int top, int width, int height,
                                       std::span<const std::uint8_t> image, const ImageBoxOptions& options) {
    source_.assign(image.begin(), image.end());
    animate_ = options.animate;
    background_ = options.background;
    fix_zero_delays_ = options.fix_zero_delays;
    mode_ = options.mode;
    nine_grid_ = options.nine_grid;
    border_ = options.border;
    change_style_.reset();
    Decode();
    CreateOptions create;
    create.visibility = options.visibility;
    create.focusability = Focusability::kFocusable;
    return Create(parent, MakeRectF(left, top, width, height), ControlKind::kImage, create);
}

ControlHandle ImageBox::CreateIconBox(ParentRef parent, int left, int top, int width, int height, const Icon& icon,
                                      Argb background, ImageDrawMode mode, std::uint32_t border,
                                      Visibility visibility) {
    ImageBoxOptions options;
    options.animate = false;
    options.background = background;
    options.mode = mode;
    options.border = border;
    options.visibility = visibility;
    ControlHandle handle = CreateImageBox(parent, left, top, width, height, {}, options);
    picture_ = Image::FromSurface(IconToImage(icon));
    frame_count_ = picture_ ? 1 : 0;
    current_frame_ = picture_ ? 1 : 0;
    // The converted icon replaces the empty picture that creating with no bytes decoded, and it
    // counts as one still frame.
    delays_ = {kDefaultDelay};
    if (handle) Paint();
    return handle;
}

void ImageBox::Decode() {
    picture_ = LoadImageFromMemory(source_, PngSignature::Present, ImageSource::Keep);
    // A loaded picture counts as at least one frame even when it reports none.
    frame_count_ = picture_ ? static_cast<int>(std::max<std::size_t>(1, picture_->FrameCount())) : 0;
    current_frame_ = picture_ ? 1 : 0;
    delays_ = GifFrameDelays(source_);
    if (delays_.empty()) delays_ = {kDefaultDelay};
    for (int& d : delays_) {
        // A frame without a graphic control extension gets 10 hundredths. A stored 0 also gets 10
        // when the owner asked for zero delays to be fixed.
        if (d < 0 || (d == 0 && fix_zero_delays_)) d = kDefaultDelay;
    }
}

int ImageBox::FrameMs(int frame) const {
    int index = frame - 1;
    int delay = index >= 0 && index < static_cast<int>(delays_.size()) ? delays_[static_cast<std::size_t>(index)]
                                                                       : kDefaultDelay;
    // Example: a delay of 7 gives 70 ms, and an unfixed 0 gives the 10 ms floor.
    return std::max(kShortestTimerMs, delay * 10);
}

void ImageBox::StopTimer() {
    if (WindowPort* window = GetHostWindow()) window->KillTimer(CreatedHandle());
}

void ImageBox::PaintImageBox() {
    // A disabled box shows nothing and only moves on a frame.
    if (disabled()) {
        // No timer is armed here. The counter moves on, and the next enabled paint wraps it back
        // to 1 if it passed the last frame.
        ++current_frame_;
        return;
    }
    // This also pins a still box to the first frame on every paint.
    if (current_frame_ > frame_count_ || !animate_) current_frame_ = picture_ ? 1 : 0;

    PaintContext context;
    if (BeginRepaint(context)) {
        cairo_t* cr = context.graphics;
        const RectF& r = context.rect;
        if (background_ != 0) FillRectF(cr, r, background_);
        if (picture_) {
            // The picture's frames are indexed from 0, while the counter starts at 1.
            std::size_t frame = frame_count_ > 1 ? static_cast<std::size_t>(current_frame_ - 1) : 0;
            cairo_surface_t* image = picture_->Surface(frame);
            switch (mode_) {
            case ImageDrawMode::kNatural: DrawImageNatural(cr, image, r); break;
            case ImageDrawMode::kStretched: DrawImageStretched(cr, image, r); break;
            case ImageDrawMode::kCentred: DrawImageNatural(cr, image, r, Placement::Centred); break;
            case ImageDrawMode::kNineGrid:
                if (EmptyMargins(nine_grid_))
                    DrawImageNatural(cr, image, r);
                else
                    DrawNineGrid(cr, image, r, nine_grid_);
                break;
            }
        }
        if (border_ != 0) DrawBorder(cr, r, border_);
        if (host() && host()->input().keyboard_focus() == CreatedHandle() && CreatedHandle() != 0)
            DrawBorder(cr, r, kBorderDashed);
        EndRepaint(context);
    }

    if (frame_count_ < 2) {
        // For a single frame this pushes the counter past the count, so the next paint resets it
        // to 1.
        ++current_frame_;
        return;
    }
    // Each frame stays for its own stored delay; then the next one is drawn.
    StopTimer();
    int shown = current_frame_;
    ++current_frame_;
    if (current_frame_ > frame_count_ || !animate_) current_frame_ = 1;
    if (WindowPort* window = GetHostWindow()) window->SetTimer(CreatedHandle(), FrameMs(shown), nullptr);
}

bool ImageBox::OnPaintRequested() {
    PaintImageBox();
    return true;
}

bool ImageBox::OnShown() {
    PaintImageBox();
    return true;
}

bool ImageBox::OnTimer(Word) {
    // Ticks are ignored while a change transition runs; OnTransitionEnd drops the style once it
    // finishes.
    if (InTransition()) return true;
    if (animate_ && frame_count_ > 0)
        PaintImageBox();
    else
        StopTimer();
    return true;
}

bool ImageBox::OnTransitionEnd() {
    SetTransition(0);
    change_style_.reset();
    return true;
}

bool ImageBox::OnDestroyed() {
    StopTimer();
    current_frame_ = frame_count_ = 0;
    picture_.reset();
    delays_.clear();
    source_.clear();
    return true;
}

bool ImageBox::Animate(std::optional<bool> set) {
    if (set) {
        animate_ = *set;
        if (frame_count_ > 0) current_frame_ = 1;
        Paint();
    }
    return animate_;
}

ImageBox::Bytes ImageBox::SetImage(std::optional<std::span<const std::uint8_t>> image, const ImageChange& change) {
    // Without new bytes, this only answers the current ones.
    if (!image) return source_;
    change_style_ = change.style;
    if (change.style) TransitionEffect(*change.style);
    StopTimer();
    source_.assign(image->begin(), image->end());
    Decode();
    if (change.repaint) {
        // The transition is armed only when the change also repaints.
        if (change.style) SetTransition(change.frames, change.interval_ms);
        Paint();
    }
    return source_;
}

Argb ImageBox::BackgroundColour(std::optional<Argb> set) {
    if (set) {
        background_ = *set;
        Paint();
    }
    return background_;
}

}  // namespace vidmora::toolkit
