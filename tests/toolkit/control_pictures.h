// Small pictures for the control tests, made in memory and handed over as
// PNG bytes the way the application stores its artwork.
#pragma once

#include <cairo.h>

#include "toolkit/controls/control_property.h"
#include "toolkit/core/cairo_handles.h"
#include "toolkit/core/drawing.h"

namespace vidmora::toolkit::testing {

inline ImageBytes PngBytesOf(cairo_surface_t* s) {
    ImageBytes out;
    cairo_surface_write_to_png_stream(
        s,
        [](void* closure, const unsigned char* data, unsigned int length) {
            auto* o = static_cast<ImageBytes*>(closure);
            o->insert(o->end(), data, data + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    return out;
}

// A picture of one colour.
inline ImageBytes SolidPng(int width, int height, Argb colour) {
    SurfacePtr s = MakeArgbSurface(width, height);
    ContextPtr cr = MakeGraphics(s.get());
    ClearRect(cr.get(), MakeRectF(0, 0, width, height), colour);
    return PngBytesOf(s.get());
}

// The composed colour of a pixel of the host's back buffer, as straight ARGB.
inline Argb ComposedAt(cairo_surface_t* back_buffer, int x, int y) { return PixelAt(back_buffer, x, y); }

}  // namespace vidmora::toolkit::testing
