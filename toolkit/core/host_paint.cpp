// Composition of a host window: the back buffer, the background cache, the
// redraw queue, one control's composition with its transitions, and showing.
#include <algorithm>

#include "toolkit/core/control.h"
#include "toolkit/core/drawing.h"
#include "toolkit/core/host_window.h"
#include "toolkit/core/messages.h"

namespace vidmora::toolkit {
namespace {

// The comparisons are strict, so rectangles that only touch do not overlap. For example, left 0
// width 10 against left 10 fails because 10 > 10 is false.
bool Overlap(const RectF& a, const RectF& b) {
    return a.left < b.left + b.width && a.left + a.width > b.left && a.top + a.height > b.top &&
           a.top < b.top + b.height;
}

void ClipTo(cairo_t* cr, const RectF& r) {
    // Intersects with the current clip, so nested calls narrow it.
    cairo_rectangle(cr, r.left, r.top, r.width, r.height);
    cairo_clip(cr);
}

// Draws a surface with its top-left corner at (x, y) with a constant alpha.
void DrawSurface(cairo_t* cr, cairo_surface_t* s, double x, double y, int alpha) {
    cairo_set_source_surface(cr, s, x, y);
    // Full alpha uses a plain paint; anything lower is scaled to the 0-1 range.
    if (alpha >= 255)
        cairo_paint(cr);
    else
        cairo_paint_with_alpha(cr, alpha / 255.0);
}

}  // namespace

ScratchSurface& SharedScratch() {
    // One scratch surface is shared by every host.
    static ScratchSurface scratch;
    return scratch;
}

void ScratchSurface::Grow(int w, int h) {
    // Grows only, per dimension: Grow(300, 200) then Grow(200, 400) leaves a 300x400 surface. The
    // context is released before the surface it draws on is replaced.
    if (surface && w <= width && h <= height) return;
    width = std::max(width, w);
    height = std::max(height, h);
    graphics.reset();
    surface = MakeArgbSurface(width, height);
    graphics.reset(cairo_create(surface.get()));
}

void HostWindow::MakeBuffers() {
    // The old context is dropped before its surface is replaced. The scratch is grown to at least
    // the window size because the cross-fade uses it in back-buffer coordinates.
    back_graphics_.reset();
    back_buffer_ = MakeArgbSurface(size_.width, size_.height);
    back_graphics_ = MakeSurfaceContext(back_buffer_.get());
    background_cache_ = MakeArgbSurface(size_.width, size_.height);
    SharedScratch().Grow(size_.width, size_.height);
}

void HostWindow::ApplyClipRegion(cairo_t* cr) {
    if (clip_region_) SetClipRegion(cr, clip_region_.get(), ClipCombine::Intersect);
}

void HostWindow::QueueRedraw(const RectF& rect, int mode) { redraw_queue_.Add(rect, mode); }

void HostWindow::ComposeRect(const RectF& rect, bool show) {
    // Does nothing while suspended or before the buffers exist.
    if (suspended_ || !back_buffer_) return;
    cairo_t* cr = back_graphics_.get();
    {
        CairoStateSaver saver(cr);
        ApplyClipRegion(cr);
        ClipTo(cr, rect);
        // The area is first restored from the background cache with SOURCE, replacing whatever was
        // there. Controls are then drawn over it with OVER in sibling order.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, background_cache_.get(), 0, 0);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        for (ControlHandle h = first_control_; h != 0;) {
            Control* c = handles::FindControl(h);
            if (!c) break;
            if (c->visible() && Overlap(c->bounds(), rect)) ComposeControl(*c, rect);
            h = c->next_sibling();
        }
    }
    cairo_surface_flush(back_buffer_.get());
    if (show) Present(rect);
}

void HostWindow::ComposeControl(Control& c, const RectF& area) {
    cairo_t* cr = back_graphics_.get();
    int alpha = c.alpha();
    // A disabled control draws at half alpha (255 becomes 127) unless it answers the disabled-look
    // query with anything but -1.
    if (c.disabled() && DispatchEvent(c.CreatedHandle(), EvDisabledLookQuery, 0, 1) == -1) alpha /= 2;
    const RectF& b = c.bounds();

    // A surfaceless control, or one without a surface, draws nothing itself, but its children are
    // still composed.
    if (c.kind() != ControlKind::kSurfaceless && c.surface()) {
        CairoStateSaver saver(cr);
        ClipTo(cr, b);
        cairo_surface_flush(c.surface());
        bool drawn = false;
        if (c.InTransition() && c.snapshot()) {
            ScratchSurface& scratch = SharedScratch();
            TransitionRecord record{cr, scratch.graphics.get(), scratch.surface.get(), c.surface(),
                                    c.snapshot(), b, area.left, area.top};
            // A control may paint its own transition and answer 1 or more; otherwise the built-in
            // frame is drawn.
            drawn = DispatchEvent(c.CreatedHandle(), EvTransitionPaint, 0,
                                  reinterpret_cast<Word>(&record)) >= 1;
            if (!drawn) DrawTransitionFrame(c, alpha);
            drawn = true;
        }
        if (!drawn) DrawSurface(cr, c.surface(), b.left, b.top, alpha);
    }

    if (c.first_child() == 0) return;
    CairoStateSaver saver(cr);
    // Children are clipped to the parent's bounds and composed only where they meet the requested
    // area.
    ClipTo(cr, b);
    for (ControlHandle h = c.first_child(); h != 0;) {
        Control* child = handles::FindControl(h);
        if (!child) break;
        if (child->visible() && Overlap(child->bounds(), area)) ComposeControl(*child, area);
        h = child->next_sibling();
    }
}

void HostWindow::DrawTransitionFrame(Control& c, int alpha) {
    cairo_t* cr = back_graphics_.get();
    const RectF& b = c.bounds();
    // At least one frame, so the step division never divides by zero.
    int frames = std::max(1, c.transition_frames());
    int frame = c.TransitionFrame();
    switch (c.TransitionEffect()) {
    case TransitionStyle::kSlideDown:
    case TransitionStyle::kSlideUp: {
        // The step is the truncated height per frame. Height 100 over 3 frames steps 33, so frame
        // 2 shifts the old look down 66 and draws the new one 34 above the top edge, sliding in.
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
        cairo_t* sc = scratch.graphics.get();
        cairo_surface_flush(back_buffer_.get());
        {
            CairoStateSaver saver(sc);
            ClipTo(sc, b);
            cairo_set_operator(sc, CAIRO_OPERATOR_SOURCE);
            // The scratch copy is in back-buffer coordinates, which is why MakeBuffers grows the
            // scratch to the window size.
            cairo_set_source_surface(sc, back_buffer_.get(), 0, 0);
            cairo_paint(sc);
            cairo_set_operator(sc, CAIRO_OPERATOR_OVER);
            DrawSurface(sc, c.surface(), b.left, b.top, alpha);
        }
        cairo_surface_flush(scratch.surface.get());
        DrawSurface(cr, c.snapshot(), b.left, b.top, alpha);
        cairo_set_source_surface(cr, scratch.surface.get(), 0, 0);
        // The blend weight is alpha x frame / frames, so alpha 255 at frame 1 of 4 blends the new
        // look at 0.25. The clip set by ComposeControl limits it to the control.
        cairo_paint_with_alpha(cr, static_cast<double>(alpha) * frame / frames / 255.0);
        return;
    }
    }
}

void HostWindow::Present(std::optional<RectF> rect) {
    if (suspended_ || !window_ || !back_buffer_) return;
    cairo_surface_flush(back_buffer_.get());
    // A layered window is always updated from the whole buffer, so rect is ignored.
    if (window_->IsLayered()) {
        window_->UpdateLayered(back_buffer_.get());
        return;
    }
    RectF whole{0, 0, float(size_.width), float(size_.height)};
    // A non-layered window gets only the rect cut to the window, and an empty result is not shown.
    RectF r = rect ? rect->Intersect(whole) : whole;
    if (!r.Empty()) window_->PutImage(back_buffer_.get(), r);
}

void HostWindow::OnSize(Word wparam, Word lparam) {
    constexpr Word kSizeMinimized = 1;
    // Minimising and an unchanged size do nothing. Otherwise, the buffers are remade and the
    // background rebuilt with the current colour, shown at once and without full-redraw events.
    if (wparam == kSizeMinimized || !window_) return;
    Size now = window_->ClientSize();
    if (now == size_) return;
    size_ = now;
    if (size_changed_handler_) size_changed_handler_(window_->Id(), now.width, now.height);
    MakeBuffers();
    SetBackground(std::nullopt, background_colour_, 0, true);
}

void RedrawQueue::Init(HostWindow* host) {
    host_ = host;
    Clear();
}

void RedrawQueue::Clear() {
    rects_.clear();
    busy_ = false;
}

void RedrawQueue::Add(const RectF& rect, int mode) {
    if (!host_) return;
    // kNow composes and shows at once, kFront goes to the head of the queue, and any other mode
    // appends.
    if (mode == kNow)
        host_->ComposeRect(rect, true);
    else if (mode == kFront)
        rects_.push_front(rect);
    else
        rects_.push_back(rect);
    // busy_ stops re-entry: a rectangle added while Flush runs is queued and picked up by the
    // running loop.
    if (!busy_) Flush();
}

void RedrawQueue::Flush() {
    if (!host_ || !host_->window()) return;
    busy_ = true;
    bool layered = host_->window()->IsLayered();
    bool composed = false;
    while (!rects_.empty()) {
        RectF r = rects_.front();
        rects_.pop_front();
        // A non-layered window shows each rectangle as it is composed. A layered one shows the
        // whole buffer once after the loop, unless suspended.
        host_->ComposeRect(r, !layered);
        composed = true;
    }
    if (composed && layered && !host_->suspended()) host_->Present();
    busy_ = false;
}

}  // namespace vidmora::toolkit
