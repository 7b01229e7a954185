// The look of a host window: the background is rendered once per change
// (frame_look.h) into the back buffer and kept as the background cache;
// every later composition starts from the cache.
#include "toolkit/core/control.h"
#include "toolkit/core/drawing.h"
#include "toolkit/core/frame_look.h"
#include "toolkit/core/host_window.h"
#include "toolkit/core/image.h"
#include "toolkit/core/messages.h"

namespace vidmora::toolkit {
namespace {

// Converts an edge rectangle to origin plus size: width is right minus left, height is bottom
// minus top.
RectF ToRect(const EdgeRect& e) {
    return {float(e.left), float(e.top), float(e.right - e.left), float(e.bottom - e.top)};
}

}  // namespace

void HostWindow::SetBackground(std::optional<ByteArray> image, int colour, int show_mode,
                               bool skip_notice) {
    if (!window_ || !back_buffer_) return;
    // Set for the whole rebuild so that ComposeRect and Present return early and mouse input is
    // dropped while the back buffer is half drawn.
    suspended_ = true;
    const int w = size_.width, h = size_.height;

    // A live skin source that is another host supplies both picture and colour; the passed image
    // bytes are ignored in that case.
    HostWindow* skin = skin_source_ && skin_source_->IsWindow() ? FromWindow(skin_source_) : nullptr;
    if (skin && skin != this) {
        background_image_ = skin->background_image_;
        background_colour_ = skin->background_colour_;
    } else if (image) {
        background_image_ = LoadImageFromMemory(
            std::span(reinterpret_cast<const std::uint8_t*>(image->data()), image->size()));
        // A newly decoded picture resets the colour to its average. A failed decode leaves the old
        // colour but an empty picture pointer.
        if (background_image_) background_colour_ = static_cast<int>(AverageColour(*background_image_));
    }
    // An explicit colour, anything but -1, wins over both the skin's colour and the picture's
    // colour.
    if (colour != -1) background_colour_ = colour;

    bool layered = window_->IsLayered();
    // The fade-in blends the new look over the old one. A window that is not
    // layered cannot be read back, so the old image is kept for it as well.
    if (show_mode == 1) {
        // The snapshot has to be taken before RenderBackgroundLook clears the back buffer, or the
        // fade would start from the new look.
        fade_snapshot_ = MakeArgbSurface(w, h);
        ContextPtr fc(cairo_create(fade_snapshot_.get()));
        cairo_set_source_surface(fc.get(), back_buffer_.get(), 0, 0);
        cairo_set_operator(fc.get(), CAIRO_OPERATOR_SOURCE);
        cairo_paint(fc.get());
    }

    BackgroundLook look;
    look.width = w;
    look.height = h;
    look.frameStyle = frame_style_;
    // A layered window with no alpha set renders at 255, so the look still takes the layered path:
    // shadow and blur area instead of a window shape.
    look.windowAlpha = layered ? (window_alpha_ == -1 ? 255 : window_alpha_) : -1;
    look.imageLayout = image_layout_;
    look.edgeFade = edge_fade_;
    if (nine_grid_)
        look.nineGrid = {Px(nine_grid_->left), Px(nine_grid_->top), Px(nine_grid_->width),
                         Px(nine_grid_->height)};
    if (shadow_colour_ != -1) look.shadowColour = static_cast<ColorRef>(shadow_colour_);
    look.image = background_image_.get();
    // A colour of -1 means no colour and renders as 0.
    look.colour = static_cast<ColorRef>(background_colour_ == -1 ? 0 : background_colour_);
    look.maximised = window_->IsMaximized();

    cairo_t* cr = back_graphics_.get();
    BackgroundRegions regions = RenderBackgroundLook(
        cr, look, [this](cairo_t* back, int width, int height) {
            if (background_painted_handler_)
                background_painted_handler_(window_->Id(), reinterpret_cast<Word>(back), width, height);
        });
    // Only a look that is neither layered nor plain returns a window shape.
    if (regions.windowRegion)
        window_->SetRoundRegion(ToRect(regions.windowRegion->rect), regions.windowRegion->ellipse);
    cairo_surface_flush(back_buffer_.get());

    {
        // The finished background, before any control is drawn, replaces the whole cache;
        // ComposeRect restores areas from it.
        ContextPtr bc(cairo_create(background_cache_.get()));
        cairo_set_operator(bc.get(), CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(bc.get(), back_buffer_.get(), 0, 0);
        cairo_paint(bc.get());
    }

    clip_region_.reset();
    if (regions.clipRegion) clip_region_ = regions.clipRegion->Make();

    // Reinitialising the queue drops rectangles queued against the old background.
    redraw_queue_.Init(this);
    // Frame buttons and caption are moved before the controls are composed, so they are drawn at
    // their new positions.
    LayoutFrame();

    {
        CairoStateSaver saver(cr);
        ApplyClipRegion(cr);
        RectF whole{0, 0, float(w), float(h)};
        // Top-level controls are composed in sibling order, later ones over earlier ones, and a
        // handle with no control ends the walk. skip_notice, which OnSize passes as true,
        // suppresses the full-redraw event.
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

    // Blur is applied only for a layered window whose look returned a blur area.
    if (blur_ && layered && regions.blurRegion)
        BlurBehind(ToRect(regions.blurRegion->rect), regions.blurRegion->ellipse);

    // Mode 0 presents at once and mode 1 fades in. Any other mode leaves the rebuilt buffer
    // unshown until a later Present.
    if (show_mode == 0) {
        Present();
    } else if (show_mode == 1) {
        // suspended_ is raised again so nothing else presents during the fade. The timer holds the
        // handle rather than the pointer, so a tick after the handle is unregistered does nothing.
        suspended_ = true;
        fade_alpha_ = 0;
        animation_alphas_.clear();
        window_->SetTimer(static_cast<Word>(self_), 50, [self = self_] {
            if (HostWindow* host = handles::FindHost(self)) host->FadeInTick();
        });
    }
}

void HostWindow::BlurBehind(const RectF& rect, int corner) {
    // Blur is skipped for the plain style, for a window that is not layered, and when composition
    // is off.
    if (!window_ || frame_style_ == kFramePlain || !window_->IsLayered() ||
        !window_->CompositionEnabled())
        return;
    window_->SetBlurBehind(rect, corner);
}

void HostWindow::LayoutFrame() {
    // There is nothing to lay out when no flag other than kAttached is set.
    if (!window_ || (frame_flags_ & ~frame::kAttached) == 0) return;
    // The call is qualified to reach the free function from frame_look rather than this member.
    FrameLayout layout =
        toolkit::LayoutFrame(size_.width, static_cast<unsigned>(frame_flags_), frame_buttons_.size());
    // Buttons and positions are matched by index, and extra entries on either side are ignored.
    for (std::size_t i = 0; i < frame_buttons_.size() && i < layout.buttons.size(); ++i) {
        if (Control* c = handles::FindControl(frame_buttons_[i]))
            c->Move(Px(layout.buttons[i].x), Px(layout.buttons[i].y));
    }
    if (layout.caption) {
        if (Control* caption = handles::FindControl(caption_control_))
            caption->Move(Px(layout.caption->left), Px(layout.caption->top), Px(layout.caption->width),
                          Px(layout.caption->height));
    }
}

}  // namespace vidmora::toolkit
