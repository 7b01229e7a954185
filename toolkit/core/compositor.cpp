/*
 * Builds each host window's picture in a back buffer and sends it to the window. SetBackground
 * renders the background look once, copies it into background_cache_ and draws every visible
 * top-level control over it. ComposeRect later repaints one rectangle by restoring that cache and
 * drawing the overlapping controls bottom to top, children clipped to their parent. RedrawQueue
 * gathers rectangles and composes them; a layered window gets one whole-buffer update per flush.
 * The suspended_ flag turns composing and presenting into no-ops while SetBackground rebuilds the
 * buffers.
 */
#include "toolkit/core/compositor.h"

#include <algorithm>
#include <span>

#include "toolkit/core/control.h"
#include "toolkit/core/drawing.h"
#include "toolkit/core/host_window.h"
#include "toolkit/core/image.h"
#include "toolkit/core/messages.h"

namespace vidmora::toolkit {
namespace {

// Strict comparisons, so rectangles that only share an edge do not overlap.
bool Overlap(const RectF& a, const RectF& b) {
    return a.left < b.left + b.width && a.left + a.width > b.left && a.top + a.height > b.top &&
           a.top < b.top + b.height;
}

void ClipTo(cairo_t* cr, const RectF& r) {
    cairo_rectangle(cr, r.left, r.top, r.width, r.height);
    cairo_clip(cr);
}

// Draws a surface with its top-left corner at (x, y) with a constant alpha.
void DrawSurface(cairo_t* cr, cairo_surface_t* s, double x, double y, int alpha) {
    cairo_set_source_surface(cr, s, x, y);
    if (alpha >= 255)
        cairo_paint(cr);
    else
        cairo_paint_with_alpha(cr, alpha / 255.0);
}

RectF ToRect(const EdgeRect& e) {
    return {float(e.left), float(e.top), float(e.right - e.left), float(e.bottom - e.top)};
}

}  // namespace

// One scratch surface shared by every compositor. It serves transition painting and cross-fades.
ScratchSurface& SharedScratch() {
    static ScratchSurface scratch;
    return scratch;
}

// Only ever grows: a later, smaller host reuses the larger surface. The context is released before
// the surface it draws on is replaced.
void ScratchSurface::Grow(int w, int h) {
    if (surface && w <= width && h <= height) return;
    width = std::max(width, w);
    height = std::max(height, h);
    graphics.reset();
    surface = MakeArgbSurface(width, height);
    graphics.reset(cairo_create(surface.get()));
}

// The back buffer and the background cache match the host's size, so ComposeRect can copy the
// cache over the buffer at the same coordinates.
void Compositor::MakeBuffers() {
    const Size size = host_.size();
    back_graphics_.reset();
    back_buffer_ = MakeArgbSurface(size.width, size.height);
    back_graphics_ = MakeSurfaceContext(back_buffer_.get());
    background_cache_ = MakeArgbSurface(size.width, size.height);
    SharedScratch().Grow(size.width, size.height);
}

void Compositor::Reset() {
    redraw_queue_.Clear();
    clip_region_.reset();
    look_.image.reset();
    back_graphics_.reset();
    back_buffer_.reset();
    background_cache_.reset();
}

void Compositor::ApplyClipRegion(cairo_t* cr) {
    if (clip_region_) SetClipRegion(cr, clip_region_.get(), ClipCombine::Intersect);
}

// Nothing is drawn while suspended or before MakeBuffers has made the back buffer.
void Compositor::ComposeRect(const RectF& rect, Redraw show) {
    if (suspended_ || !back_buffer_) return;
    cairo_t* cr = back_graphics_.get();
    {
        CairoStateSaver saver(cr);
        ApplyClipRegion(cr);
        ClipTo(cr, rect);
        // SOURCE replaces the area, alpha included, with the cached background, so old control
        // pixels do not show through translucent controls. OVER is restored so controls blend onto
        // it.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, background_cache_.get(), 0, 0);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        ComposeSiblings(host_.first_control(), rect);
    }
    cairo_surface_flush(back_buffer_.get());
    if (show == Redraw::kNow) Present(rect);
}

void Compositor::ComposeControl(Control& c, const RectF& area) {
    cairo_t* cr = back_graphics_.get();
    int alpha = c.alpha();
    // A disabled control is drawn at half its alpha when its handler answers -1 to the query, for
    // example 200 becomes 100.
    if (c.disabled() && DispatchEvent(c.CreatedHandle(), EvDisabledLookQuery, 0, 1) == -1) alpha /= 2;
    const RectF& b = c.bounds();

    if (c.kind() != ControlKind::kSurfaceless && c.surface()) {
        CairoStateSaver saver(cr);
        ClipTo(cr, b);
        cairo_surface_flush(c.surface());
        bool drawn = false;
        // A transition handler that returns 1 or more has painted the frame itself. Otherwise the
        // built-in effect draws it, and the plain surface is skipped either way.
        if (c.InTransition() && c.snapshot()) {
            ScratchSurface& scratch = SharedScratch();
            TransitionRecord record{cr, scratch.graphics.get(), scratch.surface.get(), c.surface(),
                                    c.snapshot(), b, area.left, area.top};
            drawn = DispatchEvent(c.CreatedHandle(), EvTransitionPaint, 0,
                                  reinterpret_cast<Word>(&record)) >= 1;
            if (!drawn) DrawTransitionFrame(c, alpha);
            drawn = true;
        }
        if (!drawn) DrawSurface(cr, c.surface(), b.left, b.top, alpha);
    }

    // Children are drawn even for a surfaceless control, clipped to its bounds. They are tested
    // against the same area, not against the parent's bounds.
    if (c.first_child() == 0) return;
    CairoStateSaver saver(cr);
    ClipTo(cr, b);
    ComposeSiblings(c.first_child(), area);
}

void Compositor::ComposeSiblings(ControlHandle first, const RectF& area) {
    // Bottom to top: later siblings draw over earlier ones.
    for (ControlHandle h = first; h != 0;) {
        Control* c = handles::FindControl(h);
        // A handle that no longer resolves ends the walk, so later siblings are not drawn.
        if (!c) break;
        if (c->visible() && Overlap(c->bounds(), area)) ComposeControl(*c, area);
        h = c->next_sibling();
    }
}

void Compositor::DrawTransitionFrame(Control& c, int alpha) {
    cairo_t* cr = back_graphics_.get();
    const RectF& b = c.bounds();
    int frames = std::max(1, c.transition_frames());
    int frame = c.TransitionFrame();
    switch (c.TransitionEffect()) {
    case TransitionStyle::kSlideDown:
    case TransitionStyle::kSlideUp: {
        // The step is truncated to whole pixels. With a height of 100 and 8 frames the step is 12,
        // so frame 4 moves the old look by 48. The new look follows one height behind it on the
        // same side.
        int d = frame * static_cast<int>(b.height / frames);
        int sign = c.TransitionEffect() == TransitionStyle::kSlideDown ? 1 : -1;
        DrawSurface(cr, c.snapshot(), b.left, b.top + sign * d, 255);
        DrawSurface(cr, c.surface(), b.left, b.top + sign * d - sign * b.height, 255);
        return;
    }
    case TransitionStyle::kSlideRight:
    case TransitionStyle::kSlideLeft: {
        int d = frame * static_cast<int>(b.width / frames);
        int sign = c.TransitionEffect() == TransitionStyle::kSlideRight ? 1 : -1;
        DrawSurface(cr, c.snapshot(), b.left + sign * d, b.top, 255);
        DrawSurface(cr, c.surface(), b.left + sign * d - sign * b.width, b.top, 255);
        return;
    }
    case TransitionStyle::kCrossFade: {
        // Cross-fade: the old look on the back buffer, the new look on a copy
        // of the same area, then the copy blended over at frame ÷ frames.
        ScratchSurface& scratch = SharedScratch();
        // The scratch copy is taken before the snapshot is drawn, so it holds what lies under the
        // control with the new look on top.
        cairo_t* sc = scratch.graphics.get();
        cairo_surface_flush(back_buffer_.get());
        {
            CairoStateSaver saver(sc);
            ClipTo(sc, b);
            cairo_set_operator(sc, CAIRO_OPERATOR_SOURCE);
            cairo_set_source_surface(sc, back_buffer_.get(), 0, 0);
            cairo_paint(sc);
            cairo_set_operator(sc, CAIRO_OPERATOR_OVER);
            DrawSurface(sc, c.surface(), b.left, b.top, alpha);
        }
        cairo_surface_flush(scratch.surface.get());
        DrawSurface(cr, c.snapshot(), b.left, b.top, alpha);
        cairo_set_source_surface(cr, scratch.surface.get(), 0, 0);
        // Painted through ComposeControl's clip to the bounds. With alpha 255, frame 2 and 8
        // frames, the new look shows at 0.25.
        cairo_paint_with_alpha(cr, static_cast<double>(alpha) * frame / frames / 255.0);
        return;
    }
    }
}

void Compositor::Present(std::optional<RectF> rect) {
    WindowPort* window = host_.window();
    const Size size = host_.size();
    if (suspended_ || !window || !back_buffer_) return;
    cairo_surface_flush(back_buffer_.get());
    // A layered window is always updated whole, whatever rectangle was asked for.
    if (window->IsLayered()) {
        window->UpdateLayered(back_buffer_.get());
        return;
    }
    RectF whole{0, 0, float(size.width), float(size.height)};
    RectF r = rect ? rect->Intersect(whole) : whole;
    if (!r.Empty()) window->PutImage(back_buffer_.get(), r);
}

// Unlike Present, this also works while suspended. It resends the area the window reports as lost,
// or the whole window when it reports none.
void Compositor::RestoreLostArea() {
    // A layered window is shown whole.
    WindowPort* window = host_.window();
    if (!window || !back_buffer_) return;
    cairo_surface_flush(back_buffer_.get());
    if (window->IsLayered()) {
        window->UpdateLayered(back_buffer_.get());
        return;
    }
    const Size size = host_.size();
    RectF whole{0, 0, float(size.width), float(size.height)};
    RectF area = window->PaintArea().value_or(whole).Intersect(whole);
    if (!area.Empty()) window->PutImage(back_buffer_.get(), area);
}

void RedrawQueue::Init(Compositor* compositor, WindowPort* window) {
    compositor_ = compositor;
    window_ = window;
    Clear();
}

void RedrawQueue::Clear() {
    rects_.clear();
    busy_ = false;
}

// kNow composes and shows at once; kFront queues ahead of pending rectangles. An Add made while
// Flush runs only queues, and the running loop picks it up.
void RedrawQueue::Add(const RectF& rect, int mode) {
    if (!compositor_) return;
    if (mode == kNow)
        compositor_->ComposeRect(rect, Redraw::kNow);
    else if (mode == kFront)
        rects_.push_front(rect);
    else
        rects_.push_back(rect);
    if (!busy_) Flush();
}

void RedrawQueue::Flush() {
    if (!compositor_ || !window_) return;
    busy_ = true;
    bool layered = window_->IsLayered();
    bool composed = false;
    while (!rects_.empty()) {
        RectF r = rects_.front();
        rects_.pop_front();
        // A layered window is composed without showing each rectangle. One whole-buffer Present
        // follows the loop.
        compositor_->ComposeRect(r, layered ? Redraw::kLater : Redraw::kNow);
        composed = true;
    }
    if (composed && layered && !compositor_->suspended()) compositor_->Present();
    busy_ = false;
}

void Compositor::SetBackground(std::optional<ByteArray> image, std::optional<ColorRef> colour, ShowMode show,
                               ControlNotice notice) {
    WindowPort* window = host_.window();
    if (!window || !back_buffer_) return;
    // Keeps ComposeRect and Present idle while the back buffer holds a half-built picture,
    // including calls made from handlers during the rebuild.
    suspended_ = true;
    const int w = host_.size().width, h = host_.size().height;

    HostWindow* skin =
        look_.skin_source && look_.skin_source->IsWindow() ? HostWindow::FromWindow(look_.skin_source) : nullptr;
    // A skin source that is another host shares that host's image and colour. A given image is
    // decoded instead, and its average colour becomes the look's colour.
    if (skin && skin != &host_) {
        look_.image = skin->compositor().look_.image;
        look_.colour = skin->compositor().look_.colour;
    } else if (image) {
        look_.image = LoadImageFromMemory(
            std::span(reinterpret_cast<const std::uint8_t*>(image->data()), image->size()));
        if (look_.image) look_.colour = AverageColour(*look_.image);
    }
    // An explicit colour wins over the skin's colour and over the image's average.
    if (colour) look_.colour = colour;

    bool layered = window->IsLayered();
    // The fade-in blends the new look over the old one. A window that is not
    // layered cannot be read back, so the old image is kept for it as well.
    if (show == ShowMode::kFadeIn) host_.animator().KeepFadeStart();

    BackgroundLook look;
    look.width = w;
    look.height = h;
    look.frameStyle = look_.frame_style;
    // -1 marks a window that is not layered.
    look.windowAlpha = layered ? look_.window_alpha.value_or(255) : -1;
    look.imageLayout = look_.image_layout;
    look.edgeFade = look_.edge_fade;
    if (look_.nine_grid)
        look.nineGrid = {Px(look_.nine_grid->left), Px(look_.nine_grid->top), Px(look_.nine_grid->width),
                         Px(look_.nine_grid->height)};
    look.shadowColour = look_.shadow_colour;
    look.image = look_.image.get();
    look.colour = look_.colour.value_or(0);
    look.maximised = window->IsMaximized();

    cairo_t* cr = back_graphics_.get();
    BackgroundRegions regions = RenderBackgroundLook(cr, look, [this, window](cairo_t* back, int width, int height) {
        if (background_painted_handler_)
            background_painted_handler_(window->Id(), reinterpret_cast<Word>(back), width, height);
    });
    if (regions.windowRegion)
        window->SetRoundRegion(ToRect(regions.windowRegion->rect), regions.windowRegion->ellipse);
    cairo_surface_flush(back_buffer_.get());

    {
        // The cache receives the background before any control is drawn. ComposeRect restores
        // exactly this picture.
        ContextPtr bc(cairo_create(background_cache_.get()));
        cairo_set_operator(bc.get(), CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(bc.get(), back_buffer_.get(), 0, 0);
        cairo_paint(bc.get());
    }

    clip_region_.reset();
    if (regions.clipRegion) clip_region_ = regions.clipRegion->Make();

    // Re-initialising the queue drops rectangles queued against the old background.
    redraw_queue_.Init(this, window);
    host_.chrome().LayoutFrame();

    {
        CairoStateSaver saver(cr);
        ApplyClipRegion(cr);
        RectF whole{0, 0, float(w), float(h)};
        for (ControlHandle c = host_.first_control(); c != 0;) {
            Control* control = handles::FindControl(c);
            if (!control) break;
            if (control->visible()) {
                // With kNotify each visible control gets EvFullRedraw before it is composed over
                // the whole window.
                if (notice == ControlNotice::kNotify) DispatchEvent(c, EvFullRedraw, 0, 0);
                ComposeControl(*control, whole);
            }
            c = control->next_sibling();
        }
    }
    cairo_surface_flush(back_buffer_.get());
    suspended_ = false;

    if (host_.chrome().blur() && layered && regions.blurRegion)
        host_.chrome().BlurBehind(ToRect(regions.blurRegion->rect), regions.blurRegion->ellipse);

    if (show == ShowMode::kPresent)
        Present();
    else if (show == ShowMode::kFadeIn)
        host_.animator().StartFadeIn();
}

}  // namespace vidmora::toolkit
