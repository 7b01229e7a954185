// A host window attached to a window in memory, with helpers to read its
// back buffer.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "tests/toolkit/memory_window.h"
#include "tests/toolkit/test_controls.h"
#include "toolkit/core/host_window.h"

namespace vidmora::toolkit::testing {

inline std::uint32_t PixelOf(cairo_surface_t* s, int x, int y) {
    cairo_surface_flush(s);
    auto* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    return reinterpret_cast<const std::uint32_t*>(row)[x];
}

inline int Channel(std::uint32_t p, int shift) { return (p >> shift) & 0xFF; }

class MemoryHostTest : public ::testing::Test {
protected:
    static constexpr int kBackground = 0x202020;  // COLORREF, grey

    void SetUp() override { Attach({}); }

    void Attach(AttachOptions options, int width = 400, int height = 300) {
        if (host && host->attached()) host->Detach();
        window = std::make_unique<MemoryWindow>(width, height);
        host = std::make_unique<HostWindow>();
        if (!options.frame_flags) options.frame_flags = 0;
        if (!options.colour) options.colour = kBackground;
        // Square corners unless a test asks otherwise: the whole client area composes.
        if (options.frame_style == FrameStyle::kRounded) options.frame_style = FrameStyle::kSquare;
        ASSERT_TRUE(host->Attach(*window, options));
    }

    // A box on the host (or under a parent control) with its first look composed.
    std::unique_ptr<BoxControl> Box(RectF bounds, Argb colour = 0xFFCC3333,
                                    ControlHandle parent = 0) {
        auto box = std::make_unique<BoxControl>(colour);
        ParentRef where = parent ? ParentRef(parent) : ParentRef(window.get());
        EXPECT_NE(box->Create(where, bounds, ControlKind::kTextLabel), 0u);
        window->Pump();
        return box;
    }

    std::uint32_t Back(int x, int y) { return PixelOf(host->compositor().back_buffer(), x, y); }

    void TearDown() override {
        controls.clear();
        host.reset();
    }

    std::unique_ptr<MemoryWindow> window;
    std::unique_ptr<HostWindow> host;
    std::vector<std::unique_ptr<Control>> controls;
};

}  // namespace vidmora::toolkit::testing
