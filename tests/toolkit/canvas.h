// A drawing target for tests: an ARGB surface with a prepared context,
// pixel reads as straight ARGB, and picture comparison that writes both
// pictures to the build directory when they differ.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "toolkit/core/cairo_handles.h"
#include "toolkit/core/colour.h"
#include "toolkit/core/drawing.h"
#include "toolkit/core/image.h"
#include "toolkit/core/pango_handles.h"

namespace vidmora::toolkit::testing {

struct Canvas {
    Canvas(int w, int h) : surface(MakeArgbSurface(w, h)), cr(MakeGraphics(surface.get())) {}
    Argb At(int x, int y) const { return PixelAt(surface.get(), x, y); }
    int Alpha(int x, int y) const { return static_cast<int>(At(x, y) >> 24); }
    int Width() const { return cairo_image_surface_get_width(surface.get()); }
    int Height() const { return cairo_image_surface_get_height(surface.get()); }
    cairo_t* g() const { return cr.get(); }
    // The smallest rectangle holding every pixel with alpha above the threshold.
    EdgeRect Covered(int threshold = 0) const {
        EdgeRect e{Width(), Height(), -1, -1};
        for (int y = 0; y < Height(); ++y)
            for (int x = 0; x < Width(); ++x)
                if (Alpha(x, y) > threshold) {
                    e.left = std::min(e.left, x);
                    e.top = std::min(e.top, y);
                    e.right = std::max(e.right, x + 1);
                    e.bottom = std::max(e.bottom, y + 1);
                }
        return e;
    }
    int CountAbove(int threshold = 0) const {
        int n = 0;
        for (int y = 0; y < Height(); ++y)
            for (int x = 0; x < Width(); ++x) n += Alpha(x, y) > threshold;
        return n;
    }
    SurfacePtr surface;
    ContextPtr cr;
};

// Colours equal within a rounding step per channel (premultiplied storage
// loses a little on the way back).
inline ::testing::AssertionResult NearColour(Argb actual, Argb expected, int tolerance = 1) {
    for (int s = 0; s < 32; s += 8) {
        int a = static_cast<int>((actual >> s) & 0xFF), e = static_cast<int>((expected >> s) & 0xFF);
        if (std::abs(a - e) > tolerance)
            return ::testing::AssertionFailure() << std::hex << "0x" << actual << " is not near 0x" << expected;
    }
    return ::testing::AssertionSuccess();
}

inline std::filesystem::path OutputDir() {
    std::filesystem::path dir = std::filesystem::path(VIDMORA_BINARY_DIR) / "test-pictures";
    std::filesystem::create_directories(dir);
    return dir;
}

// Largest per-channel difference between two surfaces of the same size; -1
// when the sizes differ. On a difference above the tolerance both pictures
// are written out as <name>.actual.png and <name>.expected.png.
inline ::testing::AssertionResult SamePicture(const std::string& name, cairo_surface_t* actual,
                                              cairo_surface_t* expected, int tolerance = 0) {
    int w = static_cast<int>(ImageWidth(actual)), h = static_cast<int>(ImageHeight(actual));
    int worst = -1;
    if (w == static_cast<int>(ImageWidth(expected)) && h == static_cast<int>(ImageHeight(expected))) {
        worst = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                Argb a = PixelAt(actual, x, y), e = PixelAt(expected, x, y);
                for (int s = 0; s < 32; s += 8)
                    worst = std::max(worst, std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((e >> s) & 0xFF)));
            }
    }
    if (worst >= 0 && worst <= tolerance) return ::testing::AssertionSuccess();
    auto dir = OutputDir();
    cairo_surface_write_to_png(actual, (dir / (name + ".actual.png")).c_str());
    cairo_surface_write_to_png(expected, (dir / (name + ".expected.png")).c_str());
    return ::testing::AssertionFailure() << name << ": pictures differ (largest channel difference " << worst
                                         << "); written to " << dir.string();
}

// Compares a surface with a reference picture kept in tests/toolkit/data.
// With VIDMORA_UPDATE_PICTURES set in the environment the reference is
// written from the surface instead (review the new picture before keeping it).
inline ::testing::AssertionResult MatchesReference(const std::string& name, cairo_surface_t* actual,
                                                   int tolerance = 2) {
    std::string path = std::string(VIDMORA_SOURCE_DIR) + "/tests/toolkit/data/" + name + ".png";
    if (std::getenv("VIDMORA_UPDATE_PICTURES")) {
        cairo_surface_write_to_png(actual, path.c_str());
        return ::testing::AssertionSuccess();
    }
    SurfacePtr expected(cairo_image_surface_create_from_png(path.c_str()));
    if (cairo_surface_status(expected.get()) != CAIRO_STATUS_SUCCESS)
        return ::testing::AssertionFailure() << "no reference picture " << path;
    return SamePicture(name, actual, expected.get(), tolerance);
}

// A JPEG picture of one colour (0xRRGGBBAA, as gdk-pixbuf fills), as bytes.
inline std::string JpegOf(int width, int height, std::uint32_t rgba, int quality = 100) {
    GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height));
    gdk_pixbuf_fill(pixbuf.get(), rgba);
    gchar* buffer = nullptr;
    gsize size = 0;
    std::string quality_text = std::to_string(quality);
    gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, "jpeg", nullptr, "quality", quality_text.c_str(),
                              nullptr);
    std::string out(buffer, size);
    g_free(buffer);
    return out;
}

}  // namespace vidmora::toolkit::testing
