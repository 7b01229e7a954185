// What a window shows beyond its pixels: per-pixel alpha (layered windows),
// a window-wide alpha, a shape (window region) and a blurred backdrop.
//
// Layered windows are windows created with `WindowOptions::argb_visual`. Where
// a compositor runs, `UpdateLayeredWindow` puts the premultiplied ARGB image
// as it is and the desktop blends it. Without a compositor the X server has
// nothing to blend with: the image is shown opaque (its colours as blended
// over black) and the window is shaped to the pixels that are at least half
// opaque, so a transparent shadow margin does not show as a black frame.
//
// Thread contract: UI thread only.
#pragma once

#include <cairo.h>

#include <vector>

#include "platform/round_rect_region.h"
#include "platform/window.h"

namespace vidmora::platform {

// Whether a compositing manager runs (owns _NET_WM_CM_S<screen>).
bool CompositionEnabled();

// Whether the window was made with a 32-bit visual that carries alpha.
bool HasAlphaVisual(const Window& window);

// Shows a whole ARGB32 image (cairo's premultiplied format, the window's
// size) on a layered window in one update. Works on any window; without an
// alpha visual or a compositor it falls back as described above.
void UpdateLayeredWindow(Window& window, cairo_surface_t* image);

// The alpha (0-255) the compositor applies to the whole window; 255 removes
// the request. Honoured only where a compositor runs.
void SetWindowOpacity(Window& window, int alpha);

// Cuts the window to a region (in client coordinates) for drawing and for
// input, as a Windows window region does; an empty list hides everything.
void SetWindowRegion(Window& window, const std::vector<RegionRect>& region);
// Removes the region: the whole rectangle shows again.
void ClearWindowRegion(Window& window);

// Asks the compositor to blur what lies behind the region of the window
// (`_KDE_NET_WM_BLUR_BEHIND_REGION`), and to stop. The hint is set on the
// top-level window; compositors that do not blur ignore it.
void SetBlurBehind(Window& window, const std::vector<RegionRect>& region);
void ClearBlurBehind(Window& window);

}  // namespace vidmora::platform
