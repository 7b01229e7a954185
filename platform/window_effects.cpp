#include "platform/window_effects.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <cstdint>
#include <string>

#include "platform/x11_internal.h"

namespace vidmora::platform {
namespace {

// The shape the opaque fallback last gave each window, so that a new image
// with the same outline costs no reshaping (which would expose the window).
std::unordered_map<::Window, std::vector<XRectangle>>& FallbackShapes() {
    static std::unordered_map<::Window, std::vector<XRectangle>> shapes;
    return shapes;
}

bool SameRects(const std::vector<XRectangle>& a, const std::vector<XRectangle>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].width != b[i].width ||
            a[i].height != b[i].height) {
            return false;
        }
    }
    return true;
}

std::vector<XRectangle> ToXRectangles(const std::vector<RegionRect>& region) {
    std::vector<XRectangle> rects;
    rects.reserve(region.size());
    for (const auto& r : region) {
        if (r.width <= 0 || r.height <= 0) continue;
        rects.push_back({static_cast<short>(r.x), static_cast<short>(r.y),
                         static_cast<unsigned short>(r.width), static_cast<unsigned short>(r.height)});
    }
    return rects;
}

// The rows of pixels with alpha of at least 128, as banded rectangles.
std::vector<XRectangle> OpaqueRows(const unsigned char* data, int width, int height, int stride) {
    std::vector<XRectangle> rects;
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        int x = 0;
        while (x < width) {
            while (x < width && (row[x] >> 24) < 128) ++x;
            const int start = x;
            while (x < width && (row[x] >> 24) >= 128) ++x;
            if (x > start) {
                rects.push_back({static_cast<short>(start), static_cast<short>(y),
                                 static_cast<unsigned short>(x - start), 1});
            }
        }
    }
    return rects;
}

void ApplyShape(::Display* d, ::Window xid, std::vector<XRectangle>& rects) {
    XShapeCombineRectangles(d, xid, ShapeBounding, 0, 0, rects.empty() ? nullptr : rects.data(),
                            static_cast<int>(rects.size()), ShapeSet, YXBanded);
}

// Puts a whole ARGB32 image to the window with one PutImage: cairo's ARGB32
// words are the 32-bit ZPixmap pixels of 24-bit and 32-bit TrueColor visuals.
// (Going through a cairo Xlib surface costs several times as much.)
void PutWholeImage(::Display* d, Window& window, const unsigned char* data, int width, int height,
                   int stride) {
    const ::Window xid = window.impl().xid;
    const int depth = window.impl().depth;
    XImage* image = XCreateImage(d, window.impl().visual, static_cast<unsigned>(depth), ZPixmap, 0,
                                 const_cast<char*>(reinterpret_cast<const char*>(data)),
                                 static_cast<unsigned>(width), static_cast<unsigned>(height), 32, stride);
    if (!image) return;
    // The pixels are 32-bit words in our own byte order; Xlib swaps them when
    // the server's order differs.
    const std::uint32_t probe = 1;
    image->byte_order = *reinterpret_cast<const unsigned char*>(&probe) == 1 ? LSBFirst : MSBFirst;
    GC gc = XCreateGC(d, xid, 0, nullptr);
    XPutImage(d, xid, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFreeGC(d, gc);
    image->data = nullptr;  // the pixels belong to the cairo surface
    XDestroyImage(image);
    XFlush(d);
}

}  // namespace

bool CompositionEnabled() {
    ::Display* d = x11::GetDisplay();
    if (!d) return false;
    const std::string name = "_NET_WM_CM_S" + std::to_string(x11::ScreenNumber());
    return XGetSelectionOwner(d, x11::InternAtom(name.c_str())) != None;
}

bool HasAlphaVisual(const Window& window) { return window.impl().depth == 32; }

void UpdateLayeredWindow(Window& window, cairo_surface_t* image) {
    ::Display* d = x11::GetDisplay();
    if (!d || !window.IsAlive() || !image ||
        cairo_image_surface_get_format(image) != CAIRO_FORMAT_ARGB32) {
        return;
    }
    cairo_surface_flush(image);
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    const ::Window xid = window.impl().xid;
    // Forget windows that are gone: their ids may be handed out again.
    std::erase_if(FallbackShapes(), [](const auto& entry) {
        return Window::FromHandle(static_cast<WindowHandle>(entry.first)) == nullptr;
    });

    if (HasAlphaVisual(window) && CompositionEnabled()) {
        auto& shapes = FallbackShapes();
        if (auto it = shapes.find(xid); it != shapes.end()) {
            // A compositor came up after the fallback shaped the window.
            XShapeCombineMask(d, xid, ShapeBounding, 0, 0, None, ShapeSet);
            shapes.erase(it);
        }
        PutWholeImage(d, window, cairo_image_surface_get_data(image), width, height,
                      cairo_image_surface_get_stride(image));
        return;
    }

    // No compositor: an opaque copy of the image (premultiplied colours are
    // the image blended over black), shaped to its solid pixels.
    const int stride = cairo_image_surface_get_stride(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    if (!data) return;
    std::vector<XRectangle> rects = OpaqueRows(data, width, height, stride);
    cairo_surface_t* opaque = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_flush(opaque);
    unsigned char* out = cairo_image_surface_get_data(opaque);
    const int out_stride = cairo_image_surface_get_stride(opaque);
    for (int y = 0; y < height; ++y) {
        const auto* src = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        auto* dst = reinterpret_cast<std::uint32_t*>(out + static_cast<std::size_t>(y) * out_stride);
        for (int x = 0; x < width; ++x) dst[x] = src[x] | 0xFF000000u;
    }
    cairo_surface_mark_dirty(opaque);
    auto& shapes = FallbackShapes();
    auto it = shapes.find(xid);
    if (it == shapes.end() || !SameRects(it->second, rects)) {
        ApplyShape(d, xid, rects);
        shapes[xid] = std::move(rects);
    }
    PutWholeImage(d, window, out, width, height, out_stride);
    cairo_surface_destroy(opaque);
}

void SetWindowOpacity(Window& window, int alpha) {
    ::Display* d = x11::GetDisplay();
    if (!d || !window.IsAlive()) return;
    Window* top = window.TopLevel();
    const ::Window xid = top->impl().xid;
    const Atom opacity = x11::InternAtom("_NET_WM_WINDOW_OPACITY");
    if (alpha >= 255) {
        XDeleteProperty(d, xid, opacity);
    } else {
        // The property is a 32-bit fraction of fully opaque (0xFFFFFFFF).
        const unsigned long value =
            static_cast<unsigned long>((alpha < 0 ? 0 : alpha) * 0x01010101ul);
        XChangeProperty(d, xid, opacity, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&value), 1);
    }
    XFlush(d);
}

void SetWindowRegion(Window& window, const std::vector<RegionRect>& region) {
    ::Display* d = x11::GetDisplay();
    if (!d || !window.IsAlive()) return;
    std::vector<XRectangle> rects = ToXRectangles(region);
    const ::Window xid = window.impl().xid;
    XShapeCombineRectangles(d, xid, ShapeBounding, 0, 0, rects.empty() ? nullptr : rects.data(),
                            static_cast<int>(rects.size()), ShapeSet, Unsorted);
    FallbackShapes().erase(xid);
    XFlush(d);
}

void ClearWindowRegion(Window& window) {
    ::Display* d = x11::GetDisplay();
    if (!d || !window.IsAlive()) return;
    const ::Window xid = window.impl().xid;
    XShapeCombineMask(d, xid, ShapeBounding, 0, 0, None, ShapeSet);
    FallbackShapes().erase(xid);
    XFlush(d);
}

void SetBlurBehind(Window& window, const std::vector<RegionRect>& region) {
    ::Display* d = x11::GetDisplay();
    if (!d || !window.IsAlive()) return;
    Window* top = window.TopLevel();
    // The region is given in the window's coordinates; the hint speaks of the
    // top-level's.
    const Point origin = window.ClientToScreen({0, 0});
    const Point top_origin = top->ClientToScreen({0, 0});
    std::vector<unsigned long> values;
    values.reserve(region.size() * 4);
    for (const auto& r : region) {
        if (r.width <= 0 || r.height <= 0) continue;
        values.push_back(static_cast<unsigned long>(r.x + origin.x - top_origin.x));
        values.push_back(static_cast<unsigned long>(r.y + origin.y - top_origin.y));
        values.push_back(static_cast<unsigned long>(r.width));
        values.push_back(static_cast<unsigned long>(r.height));
    }
    XChangeProperty(d, top->impl().xid, x11::InternAtom("_KDE_NET_WM_BLUR_BEHIND_REGION"),
                    XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values.data()),
                    static_cast<int>(values.size()));
    XFlush(d);
}

void ClearBlurBehind(Window& window) {
    ::Display* d = x11::GetDisplay();
    if (!d || !window.IsAlive()) return;
    XDeleteProperty(d, window.TopLevel()->impl().xid,
                    x11::InternAtom("_KDE_NET_WM_BLUR_BEHIND_REGION"));
    XFlush(d);
}

}  // namespace vidmora::platform
