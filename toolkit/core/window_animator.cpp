/*
 * Runs a host window's show, close and fade-in animations without blocking. Each frame is drawn
 * onto frame_image_ at a constant alpha and shown through the layered update, and a frame timer
 * calls NextFrame for the next one. RunFrames stores a per-frame drawer that returns its pause,
 * plus a finish step run after the last frame; running_ tells which run is active. A close handed
 * to TakeOverClose during the show is held and reposted as WM_CLOSE when the show ends, and one
 * arriving during a close animation is absorbed. For the fade-in, KeepFadeStart keeps the starting
 * picture, StartFadeIn arms a 50 ms timer and FadeInTick blends the back buffer onto that picture.
 */
#include "toolkit/core/window_animator.h"

#include <algorithm>

#include "toolkit/core/control.h"
#include "toolkit/core/drawing.h"
#include "toolkit/core/host_window.h"
#include "toolkit/core/messages.h"

namespace vidmora::toolkit {
namespace {

// Draws the image scaled into a rectangle with a constant alpha.
void Blend(cairo_t* cr, cairo_surface_t* image, double x, double y, double w, double h, int alpha,
           int iw, int ih) {
    // Scales the iw by ih image onto the w by h rectangle; alpha is capped at 255, and nothing is
    // drawn for an empty rectangle or an alpha of 0 or less.
    if (w <= 0 || h <= 0 || alpha <= 0) return;
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, w / iw, h / ih);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_rectangle(cr, 0, 0, iw, ih);
    cairo_clip(cr);
    cairo_paint_with_alpha(cr, std::min(alpha, 255) / 255.0);
    cairo_restore(cr);
}

// Draws the image's pixels within a rectangle (unscaled) with a constant alpha.
void BlendPart(cairo_t* cr, cairo_surface_t* image, double x, double y, double w, double h,
               int alpha) {
    if (w <= 0 || h <= 0 || alpha <= 0) return;
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint_with_alpha(cr, std::min(alpha, 255) / 255.0);
    cairo_restore(cr);
}

}  // namespace

// Does nothing, and never calls shown, without a window or back buffer or while any run is active;
// otherwise shown is called once the window shows its full picture.
void WindowAnimator::ShowAnimated(WindowAnimation animation, int duration_ms, std::function<void()> shown) {
    WindowPort* window = host_.window();
    Compositor& compositor = host_.compositor();
    if (!window || !compositor.back_buffer() || running_ != Running::kNothing) return;
    window->ProcessPending();
    // What was pending may have closed the window (a menu closed by a key).
    if (!host_.attached() || !compositor.back_buffer()) return;
    const int w = host_.size().width, h = host_.size().height;
    const bool layered_before = window->IsLayered();
    if (animation == WindowAnimation::kNone) {
        if (host_.chrome().blur() && layered_before) host_.chrome().BlurBehind(RectF{6, 6, float(w - 11), float(h - 11)}, 6);
        window->Show(true);
        if (shown) shown();
        return;
    }
    if (!layered_before) window->SetLayered(true);
    compositor.set_suspended(true);
    // Kept as members, since the frames are drawn after this method has returned.
    frame_image_ = MakeArgbSurface(w, h);
    frame_context_.reset(cairo_create(frame_image_.get()));
    window->UpdateLayered(frame_image_.get());
    window->Show(true);
    window->SetBlurBehind(std::nullopt, 0);
    alphas_.clear();

    // Captures by value for the same reason, and fetches the back buffer again each frame. Returns
    // frame i's pause; the alpha is (i - 1) * 25, so 0 to 225, and frame 1 draws nothing.
    auto draw = [this, animation, duration_ms, w, h](int i) {
        cairo_t* cr = frame_context_.get();
        cairo_surface_t* image = host_.compositor().back_buffer();
        cairo_surface_flush(image);
        Clear(cr);
        const int alpha = (i - 1) * 25;
        int pause_ms = duration_ms / 10;
        if (animation == WindowAnimation::kFade) {
            Blend(cr, image, 0, 0, w, h, alpha, w, h);
        } else if (animation == WindowAnimation::kZoom) {
            // w = 400 gives sx = 4: inset 36 pixels each side at frame 1 and none at frame 10,
            // with pauses of 10 down to 1 ms.
            int sx = static_cast<int>(w * 0.1 / 10), sy = static_cast<int>(h * 0.1 / 10);
            int ix = (10 - i) * sx, iy = (10 - i) * sy;
            Blend(cr, image, ix, iy, w - 2 * ix, h - 2 * iy, alpha, w, h);
            pause_ms = 11 - i;
        } else {
            const bool horizontal =
                animation == WindowAnimation::kWipeFromLeft || animation == WindowAnimation::kWipeFromRight;
            int size = horizontal ? w : h;
            int extent = (i - 1) * static_cast<int>(size / 10.0);
            // Revealed part, then a soft edge of 100 one-pixel lines.
            auto line_rect = [&](int from, int count, double& x, double& y, double& lw, double& lh) {
                if (horizontal) {
                    x = animation == WindowAnimation::kWipeFromLeft ? from : w - from - count;
                    y = 0, lw = count, lh = h;
                } else {
                    y = animation == WindowAnimation::kWipeFromTop ? from : h - from - count;
                    x = 0, lw = w, lh = count;
                }
            };
            double x, y, lw, lh;
            line_rect(0, extent, x, y, lw, lh);
            BlendPart(cr, image, x, y, lw, lh, alpha);
            // Soft edge: line n past the revealed part gets alpha * (101 - n) / 100, truncated,
            // stopping at the window's far side.
            for (int line = 1; line <= 100 && extent + line <= size; ++line) {
                line_rect(extent + line - 1, 1, x, y, lw, lh);
                BlendPart(cr, image, x, y, lw, lh, static_cast<int>(alpha / 100.0 * (101 - line)));
            }
        }
        ShowFrame(alpha);
        return pause_ms;
    };
    auto finish = [this, w, h, layered_before, shown = std::move(shown)] {
        WindowPort* window = host_.window();
        Compositor& compositor = host_.compositor();
        // Full opacity comes only here, from the back buffer itself.
        window->UpdateLayered(compositor.back_buffer());
        if (host_.chrome().blur()) host_.chrome().BlurBehind(RectF{6, 6, float(w - 11), float(h - 11)}, 6);
        if (!layered_before) window->SetLayered(false);
        compositor.set_suspended(false);
        // Controls that changed meanwhile were not composed: redraw everything.
        compositor.ComposeRect({0, 0, float(w), float(h)}, Redraw::kLater);
        compositor.Present();
        if (shown) shown();
        // A close that came meanwhile goes ahead now, through the window's
        // procedure as any close does.
        if (close_after_show_ && host_.attached()) {
            close_after_show_ = false;
            host_.window()->Post(platform::WM_CLOSE, close_wparam_, close_lparam_);
        }
    };
    // Draws frame 1 at once; later frames come from the frame timer.
    RunFrames(Running::kShow, 10, std::move(draw), std::move(finish));
}

// Returns true when the animator deals with the close and the caller must not. During a show only
// the latest close's parameters are kept; during a close animation further closes are dropped;
// without a close animation, window or back buffer it returns false.
bool WindowAnimator::TakeOverClose(Word wparam, Word lparam) {
    if (running_ == Running::kShow) {
        close_after_show_ = true;
        close_wparam_ = wparam;
        close_lparam_ = lparam;
        return true;
    }
    if (running_ == Running::kClose) return true;  // already on its way
    if (close_animation_ == WindowAnimation::kNone || !host_.window() || !host_.compositor().back_buffer())
        return false;
    StartCloseAnimation(wparam, lparam);
    return true;
}

void WindowAnimator::StartCloseAnimation(Word wparam, Word lparam) {
    WindowPort* window = host_.window();
    Compositor& compositor = host_.compositor();
    const int w = host_.size().width, h = host_.size().height;
    const WindowAnimation style = close_animation_;
    if (!window->IsLayered()) window->SetLayered(true);
    frame_image_ = MakeArgbSurface(w, h);
    frame_context_.reset(cairo_create(frame_image_.get()));
    cairo_surface_t* image = compositor.back_buffer();
    cairo_surface_flush(image);
    // The first picture is the unchanged window at full alpha, shown before composition is
    // suspended.
    Blend(frame_context_.get(), image, 0, 0, w, h, 255, w, h);
    cairo_surface_flush(frame_image_.get());
    window->UpdateLayered(frame_image_.get());
    compositor.set_suspended(true);
    alphas_.clear();

    // Every style draws from the back buffer as it was when the close began
    // (composition is suspended, so it does not change).
    auto image_now = [this] { return host_.compositor().back_buffer(); };
    int count = 15;
    FrameDrawer draw;
    if (style == WindowAnimation::kFade) {
        window->SetBlurBehind(std::nullopt, 0);
        draw = [this, image_now, w, h](int i) {
            Clear(frame_context_.get());
            // 238 down to 0 by 17 a frame, 10 ms apart.
            const int alpha = 255 - 17 * i;
            Blend(frame_context_.get(), image_now(), 0, 0, w, h, alpha, w, h);
            ShowFrame(alpha);
            return 10;
        };
    } else if (style == WindowAnimation::kShrink) {
        window->SetBlurBehind(std::nullopt, 0);
        count = 20;
        draw = [this, image_now, w, h](int j) {
            cairo_t* cr = frame_context_.get();
            Clear(cr);
            // Twenty frames, alpha 243 down to 15; the picture grows 0.75 * j a side up to frame 3
            // (w + 4.5), jumps to w + 8 at frame 4, equals the window at frame 8 and is 24 pixels
            // smaller at frame 20. Pauses go 15, 14, ... down to 10 ms.
            const int alpha = 255 - 12 * j;
            if (1.5 * j <= 5) {
                Blend(cr, image_now(), -0.75 * j, -0.75 * j, w + 1.5 * j, h + 1.5 * j, alpha, w, h);
            } else {
                // Two pixels less each frame from the fourth on.
                const int counter = 2 * (j - 3);
                Blend(cr, image_now(), counter / 2.0 - 5, counter / 2.0 - 5, w + 10 - counter, h + 10 - counter,
                      alpha, w, h);
            }
            ShowFrame(alpha);
            return std::max(16 - j, 10);
        };
    } else if (style == WindowAnimation::kZoom) {
        // A fifteenth of a tenth of the size, truncated: w = 400 gives 2, so insets run from 0 to
        // 28 pixels while pauses fall from 12 ms to 1 ms.
        const int sx = static_cast<int>(w * 0.1 / 15), sy = static_cast<int>(h * 0.1 / 15);
        draw = [this, image_now, w, h, sx, sy](int l) {
            Clear(frame_context_.get());
            const int alpha = 255 - 17 * l;
            const int ix = (l - 1) * sx, iy = (l - 1) * sy;
            Blend(frame_context_.get(), image_now(), ix, iy, w - 2 * ix, h - 2 * iy, alpha, w, h);
            ShowFrame(alpha);
            return std::max(13 - l, 1);
        };
    } else {
        const bool horizontal = style == WindowAnimation::kWipeFromLeft || style == WindowAnimation::kWipeFromRight;
        // The part kept lies next to the far edge: a wipe from the left keeps
        // the right, from the right the left, from the top the bottom, from
        // the bottom the top.
        const bool keep_high = style == WindowAnimation::kWipeFromLeft || style == WindowAnimation::kWipeFromTop;
        draw = [this, image_now, w, h, horizontal, keep_high](int k) {
            cairo_t* cr = frame_context_.get();
            const int size = horizontal ? w : h;
            Clear(cr);
            const int alpha = 255 - 17 * k;
            // Size 400 drops 26 pixels a frame, leaving 374 at frame 1 and 10 at frame 15; finish
            // clears the rest.
            const int offset = k * static_cast<int>(size / 15.0);
            const int kept = size - offset;
            for (int line = 0; line < kept; ++line) {
                // Distance from the vanishing side of the kept part.
                const int from_vanishing = line;
                const int pos = keep_high ? size - kept + line : kept - 1 - line;
                int a = alpha;
                if (from_vanishing < 100) a = alpha * (from_vanishing + 1) / 100;
                if (horizontal)
                    BlendPart(cr, image_now(), pos, 0, 1, h, a);
                else
                    BlendPart(cr, image_now(), 0, pos, w, 1, a);
            }
            FrameChrome& chrome = host_.chrome();
            if (chrome.blur() && kept > 0) {
                RectF region = horizontal ? RectF{float(keep_high ? size - kept : 0), 0, float(kept), float(h)}
                                          : RectF{0, float(keep_high ? size - kept : 0), float(w), float(kept)};
                chrome.BlurBehind(region, 6);
            }
            ShowFrame(alpha);
            return 8;
        };
    }
    // Shows a transparent picture, resumes composition and hides the window before passing the
    // close on, which may destroy the host.
    auto finish = [this, wparam, lparam] {
        Clear(frame_context_.get());
        cairo_surface_flush(frame_image_.get());
        host_.window()->UpdateLayered(frame_image_.get());
        host_.compositor().set_suspended(false);
        host_.window()->Show(false);
        host_.PassOn(platform::WM_CLOSE, wparam, lparam);
    };
    RunFrames(Running::kClose, count, std::move(draw), std::move(finish));
}

Word WindowAnimator::FrameTimer() const {
    // Host handles are four apart and a host has no transition timer, so
    // handle + 1 meets no control's timer; the fade-in uses the handle.
    return static_cast<Word>(host_.handle()) + 1;
}

// Replaces any stored drawer and finish; ShowAnimated and TakeOverClose check running_ before
// calling it.
void WindowAnimator::RunFrames(Running what, int count, FrameDrawer draw, std::function<void()> finish) {
    running_ = what;
    frame_ = 0;
    frame_count_ = count;
    draw_frame_ = std::move(draw);
    finish_frames_ = std::move(finish);
    NextFrame();
}

// Each call draws one frame and arms the timer for the next; the call after the last frame runs
// finish instead.
void WindowAnimator::NextFrame() {
    WindowPort* window = host_.window();
    if (running_ == Running::kNothing) return;
    if (!window || !host_.compositor().back_buffer()) {
        // Without a window or back buffer the run is dropped and finish is not called.
        StopFrames();
        return;
    }
    if (frame_ == frame_count_) {
        // The run is marked over before finish, so finish may start another run; that run then
        // owns frame_image_, which is why the surfaces are kept when running_ is no longer
        // kNothing.
        std::function<void()> finish = std::move(finish_frames_);
        draw_frame_ = nullptr;
        running_ = Running::kNothing;
        window->KillFrameTimer(FrameTimer());
        // Taken before finish, since host_ may not survive it.
        const ControlHandle self = host_.handle();
        if (finish) finish();
        // Passing a close on may have destroyed the host.
        if (handles::FindHost(self) != &host_ || running_ != Running::kNothing) return;
        frame_context_.reset();
        frame_image_.reset();
        return;
    }
    // The drawer sees frames numbered 1 to frame_count_.
    ++frame_;
    const int pause_ms = draw_frame_(frame_);
    // A negative pause becomes 0; the callback looks the host up by handle, so it does nothing
    // once the host is gone.
    window->SetFrameTimer(FrameTimer(), std::max(pause_ms, 0), [self = host_.handle()] {
        if (HostWindow* host = handles::FindHost(self)) host->animator().NextFrame();
    });
}

void WindowAnimator::ShowFrame(int alpha) {
    cairo_surface_flush(frame_image_.get());
    host_.window()->UpdateLayered(frame_image_.get());
    alphas_.push_back(alpha);
}

// Abandons a run without its finish and forgets any held close.
void WindowAnimator::StopFrames() {
    if (WindowPort* window = host_.window()) window->KillFrameTimer(FrameTimer());
    running_ = Running::kNothing;
    draw_frame_ = nullptr;
    finish_frames_ = nullptr;
    frame_context_.reset();
    frame_image_.reset();
    close_after_show_ = false;
}

// The SOURCE operator copies the back buffer's pixels, alpha included, instead of blending them
// over the new surface; this is the picture the fade starts from, so it is taken before
// StartFadeIn.
void WindowAnimator::KeepFadeStart() {
    const int w = host_.size().width, h = host_.size().height;
    fade_snapshot_ = MakeArgbSurface(w, h);
    ContextPtr fc(cairo_create(fade_snapshot_.get()));
    cairo_set_source_surface(fc.get(), host_.compositor().back_buffer(), 0, 0);
    cairo_set_operator(fc.get(), CAIRO_OPERATOR_SOURCE);
    cairo_paint(fc.get());
}

// Ticks every 50 ms; at 51 per tick the fade ends after five ticks.
void WindowAnimator::StartFadeIn() {
    host_.compositor().set_suspended(true);
    fade_alpha_ = 0;
    alphas_.clear();
    // The host's handle names the timer: no control's timer has it.
    host_.window()->SetTimer(static_cast<Word>(host_.handle()), 50, [self = host_.handle()] {
        if (HostWindow* host = handles::FindHost(self)) host->animator().FadeInTick();
    });
}

void WindowAnimator::FadeInTick() {
    WindowPort* window = host_.window();
    Compositor& compositor = host_.compositor();
    if (!window || !compositor.back_buffer()) return;
    const int w = host_.size().width, h = host_.size().height;
    // Each tick blends over the previous result: the first lays the back buffer at alpha 51 (20 %)
    // over the kept picture. Without a snapshot the ticks only count to 255.
    fade_alpha_ = std::min(fade_alpha_ + 51, 255);
    alphas_.push_back(fade_alpha_);
    cairo_surface_t* image = compositor.back_buffer();
    cairo_surface_flush(image);
    bool layered = window->IsLayered();
    if (fade_snapshot_) {
        ContextPtr fc(cairo_create(fade_snapshot_.get()));
        if (layered) {
            // Each tick shows the previous step, then blends the next one.
            window->UpdateLayered(fade_snapshot_.get());
            BlendPart(fc.get(), image, 0, 0, w, h, fade_alpha_);
        } else {
            BlendPart(fc.get(), image, 0, 0, w, h, fade_alpha_);
            cairo_surface_flush(fade_snapshot_.get());
            window->PutImage(fade_snapshot_.get(), {0, 0, float(w), float(h)});
        }
    }
    if (fade_alpha_ >= 255) {
        window->KillTimer(static_cast<Word>(host_.handle()));
        fade_snapshot_.reset();
        compositor.set_suspended(false);
        // In the layered case the last blend was never shown, so Present puts up the composed
        // window.
        if (layered) compositor.Present();
    }
}

// Kills the fade timer, drops its snapshot and abandons any frame run; the compositor's suspension
// is left as it was.
void WindowAnimator::Reset() {
    if (WindowPort* window = host_.window()) window->KillTimer(static_cast<Word>(host_.handle()));
    fade_snapshot_.reset();
    StopFrames();
}

}  // namespace vidmora::toolkit
