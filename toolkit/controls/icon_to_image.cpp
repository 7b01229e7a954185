/*
 * Converts a platform icon into a premultiplied cairo image surface pixel by pixel. It decides
 * once per icon whether alpha comes from the colour words or from the mask.
 */
#include "toolkit/controls/icon_to_image.h"

#include <algorithm>
#include <cstddef>

namespace vidmora::toolkit {

SurfacePtr IconToImage(const Icon& icon) {
    if (icon.width <= 0 || icon.height <= 0) return nullptr;
    std::size_t count = static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height);
    if (icon.colour.size() < count) return nullptr;
    bool has_alpha = std::any_of(icon.colour.begin(), icon.colour.begin() + static_cast<std::ptrdiff_t>(count),
                                 [](std::uint32_t p) { return (p >> 24) != 0; });
    // A mask shorter than the pixel count is ignored, which leaves every pixel opaque.
    bool use_mask = !has_alpha && icon.mask.size() >= count;

    SurfacePtr surface = MakeArgbSurface(icon.width, icon.height);
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    // The surface is flushed before its memory is written directly and marked dirty afterwards, so
    // cairo sees the new pixels.
    cairo_surface_flush(surface.get());
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < icon.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        for (int x = 0; x < icon.width; ++x) {
            std::size_t i = static_cast<std::size_t>(y) * icon.width + x;
            std::uint32_t p = icon.colour[i];
            // Without alpha of its own an icon is opaque except where its mask says otherwise.
            std::uint32_t a = has_alpha ? p >> 24 : (use_mask && icon.mask[i] ? 0 : 255);
            // Premultiplies with rounding: a channel of 200 at alpha 128 becomes (25600 + 127) /
            // 255 = 100.
            auto mul = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            row[x] = (a << 24) | (mul((p >> 16) & 0xFF) << 16) | (mul((p >> 8) & 0xFF) << 8) | mul(p & 0xFF);
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

}  // namespace vidmora::toolkit
