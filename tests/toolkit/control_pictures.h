// Small pictures for the control tests, made in memory and handed over as
// PNG bytes the way the application stores its artwork.
#pragma once

#include <cairo.h>

#include <fstream>
#include <iterator>
#include <string>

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

// A picture file of tests/toolkit/data, as bytes (empty when missing).
inline ImageBytes ReadTestPicture(const std::string& name) {
    std::ifstream in(std::string(VIDMORA_SOURCE_DIR) + "/tests/toolkit/data/" + name, std::ios::binary);
    return ImageBytes(std::istreambuf_iterator<char>(in), {});
}

// A picture of one colour.
inline ImageBytes SolidPng(int width, int height, Argb colour) {
    SurfacePtr s = MakeArgbSurface(width, height);
    ContextPtr cr = MakeGraphics(s.get());
    ClearRect(cr.get(), MakeRectF(0, 0, width, height), colour);
    return PngBytesOf(s.get());
}

}  // namespace vidmora::toolkit::testing
