// Show, close and fade-in animations of a host window. They draw the
// composed window image (the back buffer) onto a temporary surface with a
// constant alpha and show it through the layered update. Show and close
// block the window's thread and run pending events between frames; the
// fade-in runs on a 50 ms timer. Composition is suspended meanwhile.
#include <algorithm>
#include <chrono>
#include <thread>

#include "toolkit/core/control.h"
#include "toolkit/core/host_window.h"
#include "toolkit/core/messages.h"

namespace vidmora::toolkit {
namespace {

// Blocks the calling thread; a zero or negative wait returns at once, so a show duration under 10
// ms gives frames with no pause.
void Sleep(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void Clear(cairo_t* cr) {
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_restore(cr);
}

// Draws the image scaled into a rectangle with a constant alpha.
void Blend(cairo_t* cr, cairo_surface_t* image, double x, double y, double w, double h, int alpha,
           int iw, int ih) {
    // Scaling by w / iw and h / ih maps the iw by ih image onto the w by h rectangle, so w = 2 *
    // iw doubles it. Alphas above 255 are capped, and an empty rectangle or an alpha of 0 or less
    // draws nothing.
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

// Styles: 0 shows at once, 1 fades in, 7 zooms in from a smaller picture, 3 and 4 wipe in
// horizontally, and any other value wipes vertically (5 from the top, the rest from the bottom).
// Returns only after the last frame.
void HostWindow::ShowAnimated(int style, int duration_ms) {
    if (!window_ || !back_buffer_) return;
    window_->ProcessPending();
    // Remembered so that a window made layered only for the animation is set back afterwards.
    bool layered_before = window_->IsLayered();
    if (style == 0) {
        // Blur area inset by 6 pixels: a 400 by 300 window gives {6, 6, 389, 289}.
        if (blur_ && layered_before) BlurBehind(RectF{6, 6, float(size_.width - 11),
                                                      float(size_.height - 11)}, 6);
        window_->Show(true);
        return;
    }
    const int w = size_.width, h = size_.height;
    if (!layered_before) window_->SetLayered(true);
    // While suspended the back buffer is not recomposed, so every frame draws the same picture.
    suspended_ = true;
    SurfacePtr temp = MakeArgbSurface(w, h);
    ContextPtr tc(cairo_create(temp.get()));
    cairo_t* cr = tc.get();
    // The layered picture is set before Show, so the window becomes visible with the temp surface,
    // not yet drawn on.
    window_->UpdateLayered(temp.get());
    window_->Show(true);
    window_->SetBlurBehind(std::nullopt, 0);
    cairo_surface_t* image = back_buffer_.get();
    cairo_surface_flush(image);
    animation_alphas_.clear();

    // Ten frames at alpha 0, 25, ... 225; the first draws nothing, and full opacity comes only
    // from the back buffer shown after the loop.
    for (int i = 1; i <= 10; ++i) {
        Clear(cr);
        int alpha = (i - 1) * 25;
        int sleep_ms = duration_ms / 10;
        if (style == 1) {
            Blend(cr, image, 0, 0, w, h, alpha, w, h);
        } else if (style == 7) {
            // One hundredth of the size, truncated: w = 400 gives sx = 4, so frame 1 is inset 36
            // pixels each side (328 wide) and frame 10 fills the window; pauses fall from 10 ms to
            // 1 ms.
            int sx = static_cast<int>(w * 0.1 / 10), sy = static_cast<int>(h * 0.1 / 10);
            int ix = (10 - i) * sx, iy = (10 - i) * sy;
            Blend(cr, image, ix, iy, w - 2 * ix, h - 2 * iy, alpha, w, h);
            sleep_ms = 11 - i;
        } else {
            bool horizontal = style == 3 || style == 4;
            int size = horizontal ? w : h;
            // The revealed length grows by a truncated tenth of the size: size 405 gives 0, 40,
            // ... 360.
            int extent = (i - 1) * static_cast<int>(size / 10.0);
            // Revealed part, then a soft edge of 100 one-pixel lines.
            auto line_rect = [&](int from, int count, double& x, double& y, double& lw,
                                 double& lh) {
                // from counts from the starting edge; style 4 mirrors it from the right edge, and
                // any vertical style but 5 from the bottom.
                if (horizontal) {
                    x = style == 3 ? from : w - from - count;
                    y = 0, lw = count, lh = h;
                } else {
                    y = style == 5 ? from : h - from - count;
                    x = 0, lw = w, lh = count;
                }
            };
            double x, y, lw, lh;
            line_rect(0, extent, x, y, lw, lh);
            BlendPart(cr, image, x, y, lw, lh, alpha);
            // Line n past the revealed part gets alpha * (101 - n) / 100, truncated: alpha 100
            // gives 100 at n = 1, 51 at n = 50 and 1 at n = 100; the edge stops at the window's
            // far side.
            for (int line = 1; line <= 100 && extent + line <= size; ++line) {
                line_rect(extent + line - 1, 1, x, y, lw, lh);
                BlendPart(cr, image, x, y, lw, lh, static_cast<int>(alpha / 100.0 * (101 - line)));
            }
        }
        cairo_surface_flush(temp.get());
        window_->UpdateLayered(temp.get());
        animation_alphas_.push_back(alpha);
        Sleep(sleep_ms);
        window_->ProcessPending();
    }

    window_->UpdateLayered(image);
    if (blur_) BlurBehind(RectF{6, 6, float(w - 11), float(h - 11)}, 6);
    tc.reset();
    temp.reset();
    if (!layered_before) window_->SetLayered(false);
    suspended_ = false;
    // Controls that changed meanwhile were not composed: redraw everything.
    ComposeRect({0, 0, float(w), float(h)}, false);
    Present();
}

// The close animation blocks until done; the window is hidden and the close passed on whether or
// not an animation played.
Word HostWindow::OnClose(unsigned message, Word wparam, Word lparam) {
    if (close_animation_ != 0 && window_ && back_buffer_) {
        PlayCloseAnimation();
        window_->Show(false);
    }
    return PassOn(message, wparam, lparam);
}

void HostWindow::PlayCloseAnimation() {
    const int w = size_.width, h = size_.height;
    const int style = close_animation_;
    if (!window_->IsLayered()) window_->SetLayered(true);
    SurfacePtr temp = MakeArgbSurface(w, h);
    ContextPtr tc(cairo_create(temp.get()));
    cairo_t* cr = tc.get();
    cairo_surface_t* image = back_buffer_.get();
    cairo_surface_flush(image);
    Blend(cr, image, 0, 0, w, h, 255, w, h);
    cairo_surface_flush(temp.get());
    window_->UpdateLayered(temp.get());
    suspended_ = true;
    animation_alphas_.clear();

    auto show = [&](int alpha, int sleep_ms) {
        cairo_surface_flush(temp.get());
        window_->UpdateLayered(temp.get());
        animation_alphas_.push_back(alpha);
        Sleep(sleep_ms);
        window_->ProcessPending();
    };

    if (style == 1) {
        window_->SetBlurBehind(std::nullopt, 0);
        for (int i = 1; i <= 15; ++i) {
            Clear(cr);
            // Alpha falls by 17 per frame, from 238 down to 0 at frame 15.
            int alpha = 255 - 17 * i;
            Blend(cr, image, 0, 0, w, h, alpha, w, h);
            show(alpha, 10);
        }
    } else if (style == 2) {
        window_->SetBlurBehind(std::nullopt, 0);
        int counter = 0;
        for (int j = 1; j <= 20; ++j) {
            Clear(cr);
            int alpha = 255 - 12 * j;
            // Frames 1 to 3 grow the picture by 0.75 * j each side (w + 4.5 at j = 3); from frame
            // 4 it jumps to w + 8 and shrinks 2 pixels a frame, matching the window at j = 8 and
            // 24 pixels smaller at j = 20.
            if (1.5 * j <= 5) {
                Blend(cr, image, -0.75 * j, -0.75 * j, w + 1.5 * j, h + 1.5 * j, alpha, w, h);
            } else {
                counter += 2;
                Blend(cr, image, counter / 2.0 - 5, counter / 2.0 - 5, w + 10 - counter,
                      h + 10 - counter, alpha, w, h);
            }
            show(alpha, std::max(16 - j, 10));
        }
    } else if (style == 7) {
        int sx = static_cast<int>(w * 0.1 / 15), sy = static_cast<int>(h * 0.1 / 15);
        for (int l = 1; l <= 15; ++l) {
            Clear(cr);
            int alpha = 255 - 17 * l;
            int ix = (l - 1) * sx, iy = (l - 1) * sy;
            Blend(cr, image, ix, iy, w - 2 * ix, h - 2 * iy, alpha, w, h);
            show(alpha, std::max(13 - l, 1));
        }
    } else {
        bool horizontal = style == 3 || style == 4;
        int size = horizontal ? w : h;
        // The part kept lies next to the far edge: style 3 keeps the right,
        // 4 the left, 5 the bottom, the others the top.
        bool keep_high = style == 3 || style == 5;
        for (int k = 1; k <= 15; ++k) {
            Clear(cr);
            int alpha = 255 - 17 * k;
            // Size 400 removes 26 pixels per frame, leaving 374 at frame 1 and 10 at frame 15; the
            // final clear hides the rest.
            int offset = k * static_cast<int>(size / 15.0);
            int kept = size - offset;
            for (int line = 0; line < kept; ++line) {
                // Distance from the vanishing side of the kept part.
                int from_vanishing = line;
                int pos = keep_high ? size - kept + line : kept - 1 - line;
                int a = alpha;
                if (from_vanishing < 100) a = alpha * (from_vanishing + 1) / 100;
                if (horizontal)
                    BlendPart(cr, image, pos, 0, 1, h, a);
                else
                    BlendPart(cr, image, 0, pos, w, 1, a);
            }
            if (blur_ && kept > 0) {
                RectF region = horizontal ? RectF{float(keep_high ? size - kept : 0), 0, float(kept),
                                                  float(h)}
                                          : RectF{0, float(keep_high ? size - kept : 0), float(w),
                                                  float(kept)};
                BlurBehind(region, 6);
            }
            show(alpha, 8);
        }
    }

    Clear(cr);
    cairo_surface_flush(temp.get());
    window_->UpdateLayered(temp.get());
    suspended_ = false;
}

void HostWindow::FadeInTick() {
    if (!window_ || !back_buffer_) return;
    // Five ticks reach 255 (51, 102, 153, 204, 255); without a snapshot the ticks only count up to
    // the end.
    fade_alpha_ = std::min(fade_alpha_ + 51, 255);
    animation_alphas_.push_back(fade_alpha_);
    cairo_surface_t* image = back_buffer_.get();
    cairo_surface_flush(image);
    bool layered = window_->IsLayered();
    if (fade_snapshot_) {
        ContextPtr fc(cairo_create(fade_snapshot_.get()));
        if (layered) {
            // Each tick shows the previous step, then blends the next one.
            window_->UpdateLayered(fade_snapshot_.get());
            BlendPart(fc.get(), image, 0, 0, size_.width, size_.height, fade_alpha_);
        } else {
            BlendPart(fc.get(), image, 0, 0, size_.width, size_.height, fade_alpha_);
            cairo_surface_flush(fade_snapshot_.get());
            window_->PutImage(fade_snapshot_.get(), {0, 0, float(size_.width), float(size_.height)});
        }
    }
    // In the layered case the last blend was never shown, so Present shows the composed window.
    if (fade_alpha_ >= 255) {
        window_->KillTimer(static_cast<Word>(self_));
        fade_snapshot_.reset();
        suspended_ = false;
        if (layered) Present();
    }
}

}  // namespace vidmora::toolkit
