// The look of a host window: background image or colour, frame lines,
// region or shadow, blur behind, and the layout of the frame controls. The
// look is built once per change into the background cache; every later
// composition starts from the cache.
#include <cmath>
#include <cstring>
#include <string_view>

#include "toolkit/core/control.h"
#include "toolkit/core/host_window.h"
#include "toolkit/core/messages.h"

namespace vidmora::toolkit {
namespace {

void SetColour(cairo_t* cr, int colourref, int alpha) {
    unsigned c = static_cast<unsigned>(colourref);
    cairo_set_source_rgba(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                          ((c >> 16) & 0xFF) / 255.0, alpha / 255.0);
}

// A rectangle with rounded corners of the given diameter; 0 = square.
void RoundRectPath(cairo_t* cr, double l, double t, double w, double h, double diameter) {
    double r = diameter / 2;
    cairo_new_sub_path(cr);
    if (r <= 0) {
        cairo_rectangle(cr, l, t, w, h);
        return;
    }
    cairo_arc(cr, l + w - r, t + r, r, -M_PI / 2, 0);
    cairo_arc(cr, l + w - r, t + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, l + r, t + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, l + r, t + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

struct PngReader {
    std::string_view bytes;
    std::size_t at = 0;
    static cairo_status_t Read(void* closure, unsigned char* data, unsigned int length) {
        auto* self = static_cast<PngReader*>(closure);
        if (self->bytes.size() - self->at < length) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(data, self->bytes.data() + self->at, length);
        self->at += length;
        return CAIRO_STATUS_SUCCESS;
    }
};

SurfacePtr DecodeImage(const ByteArray& bytes) {
    if (bytes.empty()) return nullptr;
    PngReader reader{bytes};
    SurfacePtr s(cairo_image_surface_create_from_png_stream(&PngReader::Read, &reader));
    if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    return s;
}

// The image's average colour as a COLORREF: the first column and the bottom
// row are left out of the sums, yet the sums are divided by the full pixel
// count (so the average is a little darker than the image).
int AverageColour(cairo_surface_t* image) {
    cairo_surface_flush(image);
    int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
    int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    if (!data || w <= 0 || h <= 0) return 0;
    unsigned long long r = 0, g = 0, b = 0;
    for (int y = 0; y < h - 1; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        for (int x = 1; x < w; ++x) {
            std::uint32_t p = row[x];
            r += (p >> 16) & 0xFF;
            g += (p >> 8) & 0xFF;
            b += p & 0xFF;
        }
    }
    unsigned long long n = static_cast<unsigned long long>(w) * h;
    return static_cast<int>((r / n) | ((g / n) << 8) | ((b / n) << 16));
}

void DrawShadowRings(cairo_t* cr, RectF r, bool rounded, int colour) {
    const int alphas[] = {45, 25, 10, 5};
    const int round_d[] = {10, 12, 15, 18};
    const int square_d[] = {1, 4, 7, 11};
    for (int i = 0; i < 4; ++i) {
        RoundRectPath(cr, r.left + 0.5, r.top + 0.5, r.width - 1, r.height - 1,
                      rounded ? round_d[i] : square_d[i]);
        SetColour(cr, colour, alphas[i]);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        r = {r.left - 1, r.top - 1, r.width + 2, r.height + 2};
    }
}

}  // namespace

void HostWindow::DrawLook(cairo_t* cr, int w, int h) {
    bool layered = window_->IsLayered();
    cairo_surface_t* image = background_image_.get();
    int iw = image ? cairo_image_surface_get_width(image) : 0;
    int ih = image ? cairo_image_surface_get_height(image) : 0;

    if (frame_style_ == 1) {
        if (image) {
            cairo_set_source_surface(cr, image, 0, 0);
            if (nine_grid_ && nine_grid_->width > nine_grid_->left &&
                nine_grid_->height > nine_grid_->top) {
                // Stretched over the window; the nine-grid drawing joins with
                // the shared drawing primitives.
                cairo_save(cr);
                cairo_scale(cr, double(w) / iw, double(h) / ih);
                cairo_set_source_surface(cr, image, 0, 0);
                cairo_paint(cr);
                cairo_restore(cr);
            } else {
                cairo_paint(cr);
            }
        }
        return;
    }

    double corner = frame_style_ == 0 ? 0 : 4;
    RoundRectPath(cr, 6, 6, w - 11, h - 11, corner);
    cairo_clip(cr);
    if (image) {
        SetColour(cr, background_colour_, 255);
        cairo_paint(cr);
        cairo_save(cr);
        if (image_layout_ == 1) {
            cairo_translate(cr, 5, 5);
            cairo_scale(cr, double(w - 10) / iw, double(h - 10) / ih);
            cairo_set_source_surface(cr, image, 0, 0);
        } else if (image_layout_ == 2) {
            cairo_set_source_surface(cr, image, std::lround((w - iw) / 2.0),
                                     std::lround((h - ih) / 2.0));
        } else {
            cairo_set_source_surface(cr, image, 5, 5);
        }
        cairo_paint(cr);
        cairo_restore(cr);
        if (layered && window_alpha_ >= 0 && window_alpha_ < 255) {
            // The whole image once more through a copy, at the window alpha.
            SurfacePtr copy = MakeArgbSurface(w, h);
            ContextPtr cc(cairo_create(copy.get()));
            cairo_set_source_surface(cc.get(), back_buffer_.get(), 0, 0);
            cairo_paint(cc.get());
            cairo_save(cr);
            cairo_reset_clip(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_set_source_surface(cr, copy.get(), 0, 0);
            cairo_paint_with_alpha(cr, window_alpha_ / 255.0);
            cairo_restore(cr);
        }
    } else {
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        SetColour(cr, background_colour_, layered && window_alpha_ >= 0 ? window_alpha_ : 255);
        cairo_paint(cr);
        cairo_restore(cr);
    }
}

void HostWindow::SetBackground(std::optional<ByteArray> image, int colour, int show_mode,
                               bool skip_notice) {
    if (!window_ || !back_buffer_) return;
    suspended_ = true;
    int w = size_.width, h = size_.height;

    HostWindow* skin = skin_source_ && skin_source_->IsWindow() ? FromWindow(skin_source_) : nullptr;
    if (skin && skin != this) {
        if (!image_shared_) background_image_.reset();
        background_image_.release();
        background_image_.reset(skin->background_image_.get());
        image_shared_ = background_image_ != nullptr;
        background_colour_ = skin->background_colour_;
    } else if (image) {
        if (image_shared_) background_image_.release();
        image_shared_ = false;
        background_image_ = DecodeImage(*image);
        if (background_image_) background_colour_ = AverageColour(background_image_.get());
    }
    if (colour != -1) background_colour_ = colour;

    bool layered = window_->IsLayered();
    // The fade-in blends the new look over the old one. A window that is
    // not layered cannot be read back, so the old image is kept for it too.
    if (show_mode == 1) {
        fade_snapshot_ = MakeArgbSurface(w, h);
        ContextPtr fc(cairo_create(fade_snapshot_.get()));
        cairo_set_source_surface(fc.get(), back_buffer_.get(), 0, 0);
        cairo_set_operator(fc.get(), CAIRO_OPERATOR_SOURCE);
        cairo_paint(fc.get());
    }

    RectF content{5, 5, float(w - 10), float(h - 10)};
    cairo_t* cr = back_graphics_.get();
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    DrawLook(cr, w, h);
    if (background_painted_handler_)
        background_painted_handler_(window_->Id(), reinterpret_cast<Word>(cr), w, h);

    if (frame_style_ != 1) {
        bool square = frame_style_ == 0;
        RectF line{content.left + 1, content.top + 1, content.width - 2, content.height - 2};
        RoundRectPath(cr, line.left + 0.5, line.top + 0.5, line.width - 1, line.height - 1,
                      square ? 0 : 14);
        cairo_set_line_width(cr, 1);
        SetColour(cr, 0x606060, 204);
        cairo_stroke(cr);
        line = {line.left + 1, line.top + 1, line.width - 2, line.height - 2};
        RoundRectPath(cr, line.left + 0.5, line.top + 0.5, line.width - 1, line.height - 1,
                      square ? 0 : 12);
        SetColour(cr, 0xFFFFFF, 102);
        cairo_stroke(cr);
        cairo_reset_clip(cr);
        if (!layered) {
            bool maximised = window_->IsMaximized();
            float inset = maximised ? 5 : 6;
            float far_edge = maximised ? 4 : 5;
            window_->SetRoundRegion(RectF{inset, inset, w - far_edge - inset, h - far_edge - inset},
                                    square ? 0 : 5);
        } else {
            DrawShadowRings(cr, content, !square, shadow_colour_ == -1 ? 0 : shadow_colour_);
        }
    }
    cairo_restore(cr);
    cairo_surface_flush(back_buffer_.get());

    {
        ContextPtr bc(cairo_create(background_cache_.get()));
        cairo_set_operator(bc.get(), CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(bc.get(), back_buffer_.get(), 0, 0);
        cairo_paint(bc.get());
    }

    if (frame_style_ != 1) {
        clip_region_ = RectF{7, 7, float(w - 13), float(h - 13)};
        clip_ellipse_ = frame_style_ == 0 ? 0 : 3;
    } else {
        clip_region_.reset();
    }

    redraw_queue_.Init(this);
    LayoutFrame();

    {
        CairoStateSaver saver(cr);
        ApplyClipRegion(cr);
        RectF whole{0, 0, float(w), float(h)};
        for (ControlHandle c = first_control_; c != 0;) {
            Control* control = handles::FindControl(c);
            if (!control) break;
            if (control->visible()) {
                if (!skip_notice) DispatchEvent(c, EvFullRedraw, 0, 0);
                ComposeControl(*control, whole);
            }
            c = control->next_sibling();
        }
    }
    cairo_surface_flush(back_buffer_.get());
    suspended_ = false;

    if (blur_ && layered) BlurBehind(RectF{6, 6, float(w - 11), float(h - 11)}, 6);

    if (show_mode == 0) {
        Present();
    } else if (show_mode == 1) {
        suspended_ = true;
        fade_alpha_ = 0;
        animation_alphas_.clear();
        window_->SetTimer(static_cast<Word>(self_), 50, [self = self_] {
            if (HostWindow* host = handles::FindHost(self)) host->FadeInTick();
        });
    }
}

void HostWindow::BlurBehind(const RectF& rect, int corner) {
    if (!window_ || frame_style_ == 1 || !window_->IsLayered() || !window_->CompositionEnabled())
        return;
    window_->SetBlurBehind(rect, corner);
}

void HostWindow::LayoutFrame() {
    if (!window_) return;
    int w = size_.width;
    int x = w - 5;
    if ((frame_flags_ & ~frame::kAttached) == 0) return;
    if (frame_flags_ & frame::kClose) x -= 12;
    for (ControlHandle b : frame_buttons_) {
        x -= 28;
        if (Control* c = handles::FindControl(b)) c->Move(x, 7);
    }
    if (frame_flags_ & frame::kCaption) {
        if (Control* caption = handles::FindControl(caption_control_)) {
            int left = (frame_flags_ & frame::kIcon) ? 28 : 11;
            caption->Move(left, 10, x - left, 20);
        }
    }
}

}  // namespace vidmora::toolkit
