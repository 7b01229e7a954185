// Layered images, window alpha, regions and blur hints on real windows.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <cairo.h>

#include <set>

#include "platform/round_rect_region.h"
#include "platform/window_effects.h"
#include "tests/support/ui_fixture.h"

namespace vidmora::platform {
namespace {

using namespace std::chrono_literals;
using PixelSet = std::set<std::pair<int, int>>;

// Expands each rectangle into the set of (x, y) pixels it covers. Two rectangle lists can then be
// compared by area, however they are split or ordered. A rectangle of zero width or height adds
// nothing; for example, {2, 3, 2, 1} gives (2, 3) and (3, 3).
PixelSet Pixels(const std::vector<RegionRect>& rects) {
    PixelSet pixels;
    for (const auto& r : rects) {
        for (int y = r.y; y < r.y + r.height; ++y) {
            for (int x = r.x; x < r.x + r.width; ++x) pixels.insert({x, y});
        }
    }
    return pixels;
}

class WindowEffectsTest : public testing::UiTest {
protected:
    static constexpr int kW = 100, kH = 80;

    // A visible popup with an ARGB visual at (200, 200), kW by kH. Settle gives the server time to
    // map it before a test draws into it.
    Window& LayeredWindow() {
        WindowOptions o;
        o.bounds = {200, 200, kW, kH};
        o.kind = WindowKind::kPopup;
        o.argb_visual = true;
        o.visible = true;
        Window& w = *MakeWindow(o);
        Settle(100ms);
        return w;
    }
    // A 5-pixel transparent margin, opaque red inside, and a half-transparent
    // blue square at (10, 10).
    cairo_surface_t* HostImage() {
        // The caller owns the returned surface; both tests destroy it once UpdateLayeredWindow has
        // taken the pixels.
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgba(cr, 1, 0, 0, 1);
        cairo_rectangle(cr, 5, 5, kW - 10, kH - 10);
        cairo_fill(cr);
        // SOURCE replaces the red underneath instead of blending over it, so the blue square keeps
        // alpha 128 rather than becoming opaque.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgba(cr, 0, 0, 1, 128.0 / 255);
        cairo_rectangle(cr, 10, 10, 10, 10);
        cairo_fill(cr);
        cairo_destroy(cr);
        // Flushing finishes cairo's drawing before other code reads the surface's memory.
        cairo_surface_flush(s);
        return s;
    }
    unsigned long PixelAt(Window& w, int x, int y) {
        // XSync makes the server handle requests already sent, such as the image update, before
        // the pixel is read back.
        XSync(Dpy(), False);
        XImage* image = XGetImage(Dpy(), Xid(w), x, y, 1, 1, AllPlanes, ZPixmap);
        EXPECT_NE(image, nullptr);
        if (!image) return 0;
        unsigned long p = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return p;
    }
    PixelSet BoundingShape(Window& w) {
        int count = 0, ordering = 0;
        // If the call returns nothing, count stays 0 and the result is an empty set.
        XRectangle* rects = XShapeGetRectangles(Dpy(), Xid(w), ShapeBounding, &count, &ordering);
        std::vector<RegionRect> list;
        for (int i = 0; i < count; ++i) list.push_back({rects[i].x, rects[i].y, rects[i].width, rects[i].height});
        if (rects) XFree(rects);
        return Pixels(list);
    }
    bool IsShaped(Window& w) {
        Bool bounding = False, clip = False;
        int xb, yb, xc, yc;
        unsigned wb, hb, wc, hc;
        XShapeQueryExtents(Dpy(), Xid(w), &bounding, &xb, &yb, &wb, &hb, &clip, &xc, &yc, &wc, &hc);
        // Only the bounding flag matters here; the clip extents are read and ignored.
        return bounding;
    }
    std::vector<long> CardinalProperty(Window& w, const char* name) {
        Atom type;
        int format;
        unsigned long count, remaining;
        unsigned char* data = nullptr;
        std::vector<long> values;
        // Reads up to 4096 items. A missing property yields an empty vector, which the tests use
        // to check that a hint was removed.
        if (XGetWindowProperty(Dpy(), Xid(w), XInternAtom(Dpy(), name, False), 0, 4096, False,
                               AnyPropertyType, &type, &format, &count, &remaining, &data) == Success && data) {
            // Xlib hands 32-bit items as sign-extended longs.
            auto* longs = reinterpret_cast<long*>(data);
            // Without the 32-bit mask, 0x80808080 would come back as a negative long and never
            // equal the expected value.
            for (unsigned long i = 0; i < count; ++i) values.push_back(static_cast<long>(static_cast<std::uint32_t>(longs[i])));
            XFree(data);
        }
        return values;
    }
};

TEST_F(WindowEffectsTest, WithoutACompositorTheImageShowsOpaqueAndShapedToItsSolidPixels) {
    Window& w = LayeredWindow();
    ASSERT_TRUE(HasAlphaVisual(w));
    // The test depends on nobody owning the compositing-manager selection on this server yet.
    ASSERT_FALSE(CompositionEnabled());
    cairo_surface_t* image = HostImage();
    UpdateLayeredWindow(w, image);
    cairo_surface_destroy(image);

    EXPECT_EQ(PixelAt(w, 50, 40) & 0xFFFFFF, 0xFF0000u);
    // Half-transparent blue blended over black: premultiplied 0x80 blue.
    EXPECT_EQ(PixelAt(w, 12, 12) & 0xFFFFFF, 0x000080u);
    PixelSet shape = BoundingShape(w);
    // The shape covers every pixel with nonzero alpha, the half-transparent square included: 90 ×
    // 70 = 6300 pixels. The 5-pixel margin is left out.
    EXPECT_EQ(shape.size(), static_cast<std::size_t>((kW - 10) * (kH - 10)));
    EXPECT_TRUE(shape.count({5, 5}) && shape.count({94, 74}));
    EXPECT_FALSE(shape.count({4, 4}) || shape.count({95, 40}));
}

TEST_F(WindowEffectsTest, WithACompositorTheImageKeepsItsAlphaAndTheWindowItsRectangle) {
    // Pose as a compositor: own the compositing-manager selection.
    ::Display* cm = server_.Connect();
    ::Window cm_window = XCreateSimpleWindow(cm, DefaultRootWindow(cm), 0, 0, 1, 1, 0, 0, 0);
    // Owning this selection from a second connection is enough for CompositionEnabled to report
    // true.
    XSetSelectionOwner(cm, XInternAtom(cm, "_NET_WM_CM_S0", False), cm_window, CurrentTime);
    XSync(cm, False);
    ASSERT_TRUE(CompositionEnabled());

    Window& w = LayeredWindow();
    cairo_surface_t* image = HostImage();
    UpdateLayeredWindow(w, image);
    cairo_surface_destroy(image);
    // The full ARGB value is read here, alpha in the top byte: opaque red, then half-alpha
    // premultiplied blue, then the fully transparent margin.
    EXPECT_EQ(PixelAt(w, 50, 40), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(w, 12, 12), 0x80000080u);
    EXPECT_EQ(PixelAt(w, 2, 2), 0x00000000u);
    // With a compositor, alpha alone hides the margin, so no bounding shape is set.
    EXPECT_FALSE(IsShaped(w));

    SetWindowOpacity(w, 128);
    // 128 is scaled to the full 32-bit range: 128 × 0x01010101 = 0x80808080.
    EXPECT_EQ(CardinalProperty(w, "_NET_WM_WINDOW_OPACITY"), std::vector<long>{0x80808080L});
    SetWindowOpacity(w, 255);
    // Full opacity deletes the property rather than writing the maximum value.
    EXPECT_TRUE(CardinalProperty(w, "_NET_WM_WINDOW_OPACITY").empty());
    // Closing this connection frees its window, and with it its hold on the compositor selection.
    XCloseDisplay(cm);
}

TEST_F(WindowEffectsTest, RoundedRegionShapesTheWindowUntilRemoved) {
    Window& w = ShownWindow({100, 100, 300, 200});
    EXPECT_FALSE(IsShaped(w));
    const auto region = RoundRectRegion(6, 6, 300 - 5, 200 - 5, 5, 5);
    SetWindowRegion(w, region);
    EXPECT_TRUE(IsShaped(w));
    // The region becomes the bounding shape exactly, pixel for pixel.
    EXPECT_EQ(BoundingShape(w), Pixels(region));
    ClearWindowRegion(w);
    EXPECT_FALSE(IsShaped(w));
}

TEST_F(WindowEffectsTest, BlurBehindHintCarriesTheRegionsRectanglesInTopLevelCoordinates) {
    Window& w = ShownWindow({100, 100, 300, 200});
    SetBlurBehind(w, RoundRectRegion(6, 6, 300 - 5, 200 - 5, 6, 6));
    std::vector<long> values = CardinalProperty(w, "_KDE_NET_WM_BLUR_BEHIND_REGION");
    // (6, 6)-(295, 195) less the last row and column, corners cut over three rows.
    ASSERT_EQ(values.size() % 4, 0u);
    ASSERT_GE(values.size(), 4u * 5);
    // The values are flat (x, y, width, height) groups. The top row starts at x = 8 with width
    // 284, so it ends at x = 291, two pixels in from each side of the 6..294 span.
    EXPECT_EQ(std::vector<long>(values.begin(), values.begin() + 4), (std::vector<long>{8, 6, 284, 1}));
    PixelSet covered;
    for (std::size_t i = 0; i < values.size(); i += 4) {
        for (long y = values[i + 1]; y < values[i + 1] + values[i + 3]; ++y) {
            for (long x = values[i]; x < values[i] + values[i + 2]; ++x) covered.insert({x, y});
        }
    }
    // The union of all rectangles must equal the region passed in, since 300 - 5 and 200 - 5 give
    // the same 295 and 195.
    EXPECT_EQ(covered, Pixels(RoundRectRegion(6, 6, 295, 195, 6, 6)));

    // A panel inside the window: its region is moved by the panel's place.
    WindowOptions in_w;
    in_w.parent = &w;
    Window& panel = ShownWindow({20, 30, 100, 50}, in_w);
    // The panel sits at (20, 30) inside w, so its 10 × 10 region lands on the top-level hint
    // shifted by that offset. It also replaces the window's own earlier region.
    SetBlurBehind(panel, {{0, 0, 10, 10}});
    EXPECT_EQ(CardinalProperty(w, "_KDE_NET_WM_BLUR_BEHIND_REGION"), (std::vector<long>{20, 30, 10, 10}));
    // Clearing the panel's blur leaves no property at all on the top-level window.
    ClearBlurBehind(panel);
    EXPECT_TRUE(CardinalProperty(w, "_KDE_NET_WM_BLUR_BEHIND_REGION").empty());
}

}  // namespace
}  // namespace vidmora::platform
