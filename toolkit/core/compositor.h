// The composition part of a host window: the back buffer, the background
// cache, the composition clip, the redraw queue, the composition of the
// control surfaces with their transitions, and showing the result.
//
// The background (picture or colour, frame lines, shadow) is rendered once
// per change (frame_look.h) into the back buffer and kept as the background
// cache; every later composition starts from the cache.
//
// Thread contract: used only on the host window's thread.
#pragma once

#include <cairo.h>

#include <memory>
#include <optional>

#include "text/text.h"
#include "toolkit/core/cairo_handles.h"
#include "toolkit/core/callback.h"
#include "toolkit/core/colour.h"
#include "toolkit/core/control_events.h"
#include "toolkit/core/frame_look.h"
#include "toolkit/core/geometry.h"
#include "toolkit/core/redraw_queue.h"

namespace vidmora::toolkit {

class Control;
class HostWindow;
class Image;
class WindowPort;

// How a new background shows: not at all yet, at once, or fading in.
enum class ShowMode { kNone = -1, kPresent = 0, kFadeIn = 1 };
// Whether the controls hear of a background change (EvFullRedraw).
enum class ControlNotice { kNotify, kSkip };

// The scratch surface shared by every cross-fade of the process; grown,
// never shrunk, to the size of the largest host.
struct ScratchSurface {
    SurfacePtr surface;
    ContextPtr graphics;
    int width = 0;
    int height = 0;
    void Grow(int w, int h);
};
ScratchSurface& SharedScratch();

class Compositor {
public:
    // What the background look is drawn from.
    struct Look {
        std::shared_ptr<Image> image;
        std::optional<ColorRef> colour;
        std::optional<ColorRef> shadow_colour;
        std::optional<int> window_alpha;  // given: a layered window
        ImageLayout image_layout = ImageLayout::kNatural;
        FrameStyle frame_style = FrameStyle::kRounded;
        bool edge_fade = true;
        std::optional<RectF> nine_grid;
        WindowPort* skin_source = nullptr;
    };

    explicit Compositor(HostWindow& host) : host_(host) {}

    Look& look() { return look_; }
    const Look& look() const { return look_; }

    // Makes the back buffer and the background cache for the host's size.
    void MakeBuffers();
    // Drops everything (the host detaches).
    void Reset();

    void SetBackground(std::optional<ByteArray> image, std::optional<ColorRef> colour, ShowMode show,
                       ControlNotice notice);
    void SetBackgroundPaintedHandler(Callback h) { background_painted_handler_ = std::move(h); }
    void SetShadowColour(ColorRef colour) { look_.shadow_colour = colour; }

    void QueueRedraw(const RectF& rect, int mode) { redraw_queue_.Add(rect, mode); }
    // Composes a rectangle of the window from the background cache and the
    // controls over it; shows it now or leaves that to a later Present.
    void ComposeRect(const RectF& rect, Redraw show);
    // Composes one control (and its subtree) into the back buffer.
    void ComposeControl(Control& control, const RectF& area);
    // Shows the back buffer (a rectangle of it on a window that is not layered).
    void Present(std::optional<RectF> rect = std::nullopt);
    // The window system lost what was shown (WM_PAINT): put it back.
    void RestoreLostArea();

    // While suspended, nothing is composed or shown (attaching, animations).
    bool suspended() const { return suspended_; }
    void set_suspended(bool on) { suspended_ = on; }

    cairo_surface_t* back_buffer() const { return back_buffer_.get(); }
    cairo_t* back_buffer_graphics() const { return back_graphics_.get(); }
    cairo_surface_t* background_cache() const { return background_cache_.get(); }
    RedrawQueue& redraw_queue() { return redraw_queue_; }
    std::optional<ColorRef> background_colour() const { return look_.colour; }
    const Image* background_image() const { return look_.image.get(); }

private:
    void ComposeSiblings(ControlHandle first, const RectF& area);
    void DrawTransitionFrame(Control& control, int alpha);
    void ApplyClipRegion(cairo_t* cr);

    HostWindow& host_;
    Look look_;
    bool suspended_ = false;
    SurfacePtr back_buffer_;
    ContextPtr back_graphics_;
    SurfacePtr background_cache_;
    // The rounded content area every composition is clipped to.
    RegionPtr clip_region_;
    RedrawQueue redraw_queue_;
    Callback background_painted_handler_;
};

}  // namespace vidmora::toolkit
