// The look of a host window: background image or colour, frame lines,
// region or shadow, blur behind, and the layout of the frame controls. The
// look is built once per change into the background cache; every later
// composition starts from the cache.
#include <cmath>
#include <cstdint>
#include <span>

#include "toolkit/core/control.h"
#include "toolkit/core/frame_look.h"
#include "toolkit/core/host_window.h"
#include "toolkit/core/image.h"
#include "toolkit/core/messages.h"

namespace vidmora::toolkit {
namespace {

// PNG, JPEG or GIF (its first frame); null when the bytes do not decode.
SurfacePtr DecodeImage(const ByteArray& bytes) {
    ImagePtr image = LoadImageFromMemory(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (!image) return nullptr;
    return SurfacePtr(cairo_surface_reference(image->Surface()));
}

RectF RegionRect(const RoundRegionSpec& r) {
    return MakeRectF(r.rect.left, r.rect.top, r.rect.right - r.rect.left, r.rect.bottom - r.rect.top);
}

}  // namespace

// Draws the look into the cleared back buffer (the background-painted
// handler runs inside, before the frame lines) and applies its regions: the
// window shape of a window that is not layered, and the composition clip.
void HostWindow::DrawLook(cairo_t* cr, int w, int h) {
    BackgroundLook look;
    look.width = w;
    look.height = h;
    look.frameStyle = frame_style_;
    look.windowAlpha = window_->IsLayered() ? (window_alpha_ >= 0 ? window_alpha_ : 255) : -1;
    look.imageLayout = image_layout_;
    look.edgeFade = edge_fade_;
    if (nine_grid_)  // kept as {left, top, right, bottom}
        look.nineGrid = {Px(nine_grid_->left), Px(nine_grid_->top), Px(nine_grid_->width), Px(nine_grid_->height)};
    if (shadow_colour_ != -1) look.shadowColour = static_cast<ColorRef>(shadow_colour_);
    look.image = background_image_.get();
    look.colour = static_cast<ColorRef>(background_colour_);
    look.maximised = window_->IsMaximized();

    BackgroundRegions regions = RenderBackgroundLook(cr, look, [&](cairo_t* g, int width, int height) {
        if (background_painted_handler_)
            background_painted_handler_(window_->Id(), reinterpret_cast<Word>(g), width, height);
    });
    if (regions.windowRegion) window_->SetRoundRegion(RegionRect(*regions.windowRegion), regions.windowRegion->ellipse);
    if (regions.clipRegion) {
        clip_region_ = RegionRect(*regions.clipRegion);
        clip_ellipse_ = regions.clipRegion->ellipse;
    } else {
        clip_region_.reset();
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

    cairo_t* cr = back_graphics_.get();
    cairo_save(cr);
    DrawLook(cr, w, h);
    cairo_restore(cr);
    cairo_surface_flush(back_buffer_.get());

    {
        ContextPtr bc(cairo_create(background_cache_.get()));
        cairo_set_operator(bc.get(), CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(bc.get(), back_buffer_.get(), 0, 0);
        cairo_paint(bc.get());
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
