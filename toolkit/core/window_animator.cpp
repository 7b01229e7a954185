#include "toolkit/core/window_animator.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "toolkit/core/control.h"
#include "toolkit/core/drawing.h"
#include "toolkit/core/host_window.h"
#include "toolkit/core/messages.h"

namespace vidmora::toolkit {
namespace {

void Sleep(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Draws the image scaled into a rectangle with a constant alpha.
void Blend(cairo_t* cr, cairo_surface_t* image, double x, double y, double w, double h, int alpha,
           int iw, int ih) {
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

void WindowAnimator::ShowAnimated(WindowAnimation animation, int duration_ms) {
    WindowPort* window = host_.window();
    Compositor& compositor = host_.compositor();
    if (!window || !compositor.back_buffer()) return;
    window->ProcessPending();
    // What was pending may have closed the window (a menu closed by a key).
    if (!host_.attached() || !compositor.back_buffer()) return;
    const int w = host_.size().width, h = host_.size().height;
    const int style = static_cast<int>(animation);
    bool layered_before = window->IsLayered();
    if (animation == WindowAnimation::kNone) {
        if (host_.chrome().blur() && layered_before) host_.chrome().BlurBehind(RectF{6, 6, float(w - 11), float(h - 11)}, 6);
        window->Show(true);
        return;
    }
    if (!layered_before) window->SetLayered(true);
    compositor.set_suspended(true);
    SurfacePtr temp = MakeArgbSurface(w, h);
    ContextPtr tc(cairo_create(temp.get()));
    cairo_t* cr = tc.get();
    window->UpdateLayered(temp.get());
    window->Show(true);
    window->SetBlurBehind(std::nullopt, 0);
    cairo_surface_t* image = compositor.back_buffer();
    cairo_surface_flush(image);
    alphas_.clear();

    for (int i = 1; i <= 10; ++i) {
        Clear(cr);
        int alpha = (i - 1) * 25;
        int sleep_ms = duration_ms / 10;
        if (style == 1) {
            Blend(cr, image, 0, 0, w, h, alpha, w, h);
        } else if (style == 7) {
            int sx = static_cast<int>(w * 0.1 / 10), sy = static_cast<int>(h * 0.1 / 10);
            int ix = (10 - i) * sx, iy = (10 - i) * sy;
            Blend(cr, image, ix, iy, w - 2 * ix, h - 2 * iy, alpha, w, h);
            sleep_ms = 11 - i;
        } else {
            bool horizontal = style == 3 || style == 4;
            int size = horizontal ? w : h;
            int extent = (i - 1) * static_cast<int>(size / 10.0);
            // Revealed part, then a soft edge of 100 one-pixel lines.
            auto line_rect = [&](int from, int count, double& x, double& y, double& lw,
                                 double& lh) {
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
            for (int line = 1; line <= 100 && extent + line <= size; ++line) {
                line_rect(extent + line - 1, 1, x, y, lw, lh);
                BlendPart(cr, image, x, y, lw, lh, static_cast<int>(alpha / 100.0 * (101 - line)));
            }
        }
        cairo_surface_flush(temp.get());
        window->UpdateLayered(temp.get());
        alphas_.push_back(alpha);
        Sleep(sleep_ms);
        window->ProcessPending();
        if (!host_.attached()) return;
    }

    window->UpdateLayered(image);
    if (host_.chrome().blur()) host_.chrome().BlurBehind(RectF{6, 6, float(w - 11), float(h - 11)}, 6);
    tc.reset();
    temp.reset();
    if (!layered_before) window->SetLayered(false);
    compositor.set_suspended(false);
    // Controls that changed meanwhile were not composed: redraw everything.
    compositor.ComposeRect({0, 0, float(w), float(h)}, Redraw::kLater);
    compositor.Present();
}

void WindowAnimator::PlayCloseIfSet() {
    WindowPort* window = host_.window();
    if (close_animation_ == WindowAnimation::kNone || !window || !host_.compositor().back_buffer()) return;
    PlayCloseAnimation();
    if (host_.attached()) window->Show(false);
}

void WindowAnimator::PlayCloseAnimation() {
    WindowPort* window = host_.window();
    Compositor& compositor = host_.compositor();
    FrameChrome& chrome = host_.chrome();
    const int w = host_.size().width, h = host_.size().height;
    const int style = static_cast<int>(close_animation_);
    if (!window->IsLayered()) window->SetLayered(true);
    SurfacePtr temp = MakeArgbSurface(w, h);
    ContextPtr tc(cairo_create(temp.get()));
    cairo_t* cr = tc.get();
    cairo_surface_t* image = compositor.back_buffer();
    cairo_surface_flush(image);
    Blend(cr, image, 0, 0, w, h, 255, w, h);
    cairo_surface_flush(temp.get());
    window->UpdateLayered(temp.get());
    compositor.set_suspended(true);
    alphas_.clear();

    // Answers false when what was pending closed the window meanwhile (a
    // menu whose root closed): its pictures are gone and the frames stop.
    auto show = [&](int alpha, int sleep_ms) {
        cairo_surface_flush(temp.get());
        window->UpdateLayered(temp.get());
        alphas_.push_back(alpha);
        Sleep(sleep_ms);
        window->ProcessPending();
        return host_.attached();
    };

    if (style == 1) {
        window->SetBlurBehind(std::nullopt, 0);
        for (int i = 1; i <= 15; ++i) {
            Clear(cr);
            int alpha = 255 - 17 * i;
            Blend(cr, image, 0, 0, w, h, alpha, w, h);
            if (!show(alpha, 10)) return;
        }
    } else if (style == 2) {
        window->SetBlurBehind(std::nullopt, 0);
        int counter = 0;
        for (int j = 1; j <= 20; ++j) {
            Clear(cr);
            int alpha = 255 - 12 * j;
            if (1.5 * j <= 5) {
                Blend(cr, image, -0.75 * j, -0.75 * j, w + 1.5 * j, h + 1.5 * j, alpha, w, h);
            } else {
                counter += 2;
                Blend(cr, image, counter / 2.0 - 5, counter / 2.0 - 5, w + 10 - counter,
                      h + 10 - counter, alpha, w, h);
            }
            if (!show(alpha, std::max(16 - j, 10))) return;
        }
    } else if (style == 7) {
        int sx = static_cast<int>(w * 0.1 / 15), sy = static_cast<int>(h * 0.1 / 15);
        for (int l = 1; l <= 15; ++l) {
            Clear(cr);
            int alpha = 255 - 17 * l;
            int ix = (l - 1) * sx, iy = (l - 1) * sy;
            Blend(cr, image, ix, iy, w - 2 * ix, h - 2 * iy, alpha, w, h);
            if (!show(alpha, std::max(13 - l, 1))) return;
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
            if (chrome.blur() && kept > 0) {
                RectF region = horizontal ? RectF{float(keep_high ? size - kept : 0), 0, float(kept),
                                                  float(h)}
                                          : RectF{0, float(keep_high ? size - kept : 0), float(w),
                                                  float(kept)};
                chrome.BlurBehind(region, 6);
            }
            if (!show(alpha, 8)) return;
        }
    }

    Clear(cr);
    cairo_surface_flush(temp.get());
    window->UpdateLayered(temp.get());
    compositor.set_suspended(false);
}

void WindowAnimator::KeepFadeStart() {
    const int w = host_.size().width, h = host_.size().height;
    fade_snapshot_ = MakeArgbSurface(w, h);
    ContextPtr fc(cairo_create(fade_snapshot_.get()));
    cairo_set_source_surface(fc.get(), host_.compositor().back_buffer(), 0, 0);
    cairo_set_operator(fc.get(), CAIRO_OPERATOR_SOURCE);
    cairo_paint(fc.get());
}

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
        if (layered) compositor.Present();
    }
}

void WindowAnimator::Reset() {
    if (WindowPort* window = host_.window()) window->KillTimer(static_cast<Word>(host_.handle()));
    fade_snapshot_.reset();
}

}  // namespace vidmora::toolkit
