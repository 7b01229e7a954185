// The host window's background built by the frame-look renderer: regions,
// shadow, picture decoding and colours, on a window in memory.
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "tests/toolkit/canvas.h"
#include "tests/toolkit/memory_window.h"
#include "toolkit/core/background_tone.h"
#include "toolkit/core/host_window.h"

namespace vidmora::toolkit {
namespace {

using testing::MemoryWindow;

using testing::JpegOf;

// Each test makes a fresh memory window and attaches the host with the given options. frame_flags
// is forced to 0, so no frame buttons take part.
class HostLook : public ::testing::Test {
protected:
    void Attach(AttachOptions options, int w = 300, int h = 200) {
        window = std::make_unique<MemoryWindow>(w, h);
        options.frame_flags = 0;
        ASSERT_TRUE(host.Attach(*window, options));
    }
    // Detaches only if the test left the host attached.
    void TearDown() override {
        if (host.attached()) host.Detach();
    }
    // Back reads the composed back buffer, while Cache reads the stored background on its own.
    Argb Back(int x, int y) { return PixelAt(host.compositor().back_buffer(), x, y); }
    Argb Cache(int x, int y) { return PixelAt(host.compositor().background_cache(), x, y); }

    std::unique_ptr<MemoryWindow> window;
    HostWindow host;
};

TEST_F(HostLook, WindowThatIsNotLayeredIsShapedInsetBy6And5WhenMaximised) {
    AttachOptions o;
    o.colour = 0x804020;
    Attach(o);
    ASSERT_TRUE(window->region);
    // The region is left, top, width, height: 6 + 289 = 295 = 300 - 5, so the inset is 6 at left
    // and top and 5 at right and bottom.
    EXPECT_EQ(*window->region, (RectF{6, 6, 300 - 11, 200 - 11}));
    EXPECT_EQ(Cache(3, 100), 0u) << "no shadow outside the region";
    EXPECT_TRUE(testing::NearColour(Cache(150, 100), MakeArgb(0x804020)));
    window->maximized = true;
    // Setting no new picture or colour still re-renders, and the window is reshaped for its
    // maximised state.
    host.SetBackground(std::nullopt, std::nullopt, ShowMode::kNone);
    // Maximised, the inset shrinks by one: 5 + 291 = 296 = 300 - 4.
    EXPECT_EQ(*window->region, (RectF{5, 5, 300 - 9, 200 - 9}));
}

TEST_F(HostLook, LayeredWindowGetsTheShadowRingsAndNoShape) {
    AttachOptions o;
    o.colour = 0x804020;
    o.window_alpha = 230;
    window = nullptr;
    Attach(o);
    EXPECT_FALSE(window->region);
    // Bits 24 to 31 are the alpha. x 2 and x 5 carry the ring values 5 and 45, and the inside
    // carries the window alpha 230.
    EXPECT_EQ(Cache(2, 100) >> 24, 5u);
    EXPECT_EQ(Cache(5, 100) >> 24, 45u);
    EXPECT_EQ(Cache(150, 100) >> 24, 230u);
}

TEST_F(HostLook, JpegBackgroundSetsTheAverageColourUnlessAColourIsGiven) {
    AttachOptions o;
    o.image = JpegOf(40, 30, 0x3070B0FF);
    o.edge_fade = false;
    Attach(o);
    // The picture at (5, 5), the rest in its average colour (a little darker:
    // the left-out column and row still count in the divisor).
    EXPECT_TRUE(testing::NearColour(Back(20, 20), 0xFE3070B0, 3));
    int colour = static_cast<int>(host.compositor().background_colour().value_or(0));
    // Each channel is scaled by the counted 39 x 29 pixels over all 40 x 30. For example 0x30 = 48
    // gives 48 x 1131 / 1200, about 45.
    EXPECT_NEAR(colour & 0xFF, 0x30 * 39 * 29 / (40 * 30), 2);
    EXPECT_NEAR((colour >> 16) & 0xFF, 0xB0 * 39 * 29 / (40 * 30), 2);
    host.SetBackground(JpegOf(40, 30, 0x3070B0FF), 0x00FF00, ShowMode::kNone);
    EXPECT_EQ(host.compositor().background_colour(), 0x00FF00) << "the explicit colour wins";
    // Bytes that do not decode leave no picture, so the whole back buffer is filled with the last
    // colour given, 0x00FF00.
    host.SetBackground(ByteArray("not a picture"), std::nullopt, ShowMode::kNone);
    EXPECT_TRUE(testing::NearColour(Back(20, 20), MakeArgb(0x00FF00))) << "no picture: the colour fill";
}

}  // namespace
}  // namespace vidmora::toolkit

namespace vidmora::toolkit {
namespace {

// Darkness follows the host's current colour or picture. A null host always gives false.
TEST_F(HostLook, BackgroundDarknessFollowsTheHostsPictureOrColour) {
    AttachOptions o;
    o.colour = 0x202020;
    Attach(o);
    EXPECT_TRUE(IsBackgroundDark(&host, {10, 10, 50, 20}));
    host.SetBackground(std::nullopt, 0xE0E0E0, ShowMode::kNone);
    EXPECT_FALSE(IsBackgroundDark(&host, {10, 10, 50, 20}));
    host.SetBackground(JpegOf(100, 60, 0x101010FF), std::nullopt, ShowMode::kNone);
    EXPECT_TRUE(IsBackgroundDark(&host, {10, 10, 50, 20}));
    EXPECT_FALSE(IsBackgroundDark(nullptr, {0, 0, 1, 1}));
}

}  // namespace
}  // namespace vidmora::toolkit
