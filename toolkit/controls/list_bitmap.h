// One of a list view's private pictures (its background, its header, its
// rows): an ARGB surface with a drawing context, remade when its size
// changes.
//
// Thread contract: owned by its list view on the UI thread.
#pragma once

#include "toolkit/core/cairo_handles.h"
#include "toolkit/core/drawing.h"
#include "toolkit/core/image.h"

namespace vidmora::toolkit {

class ListBitmap {
public:
    // A new transparent picture; a size without pixels leaves none.
    void Make(int width, int height) {
        Reset();
        if (width <= 0 || height <= 0) return;
        surface_ = MakeArgbSurface(width, height);
        graphics_ = MakeGraphics(surface_.get());
        width_ = width;
        height_ = height;
    }
    void Reset() {
        graphics_.reset();
        surface_.reset();
        width_ = height_ = 0;
    }
    explicit operator bool() const { return static_cast<bool>(surface_); }
    cairo_surface_t* surface() const { return surface_.get(); }
    cairo_t* graphics() const { return graphics_.get(); }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    SurfacePtr surface_;
    ContextPtr graphics_;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace vidmora::toolkit
