// What the control gallery's pages share: the display and the toolkit's
// start-up, one borderless layered host window in the gallery's look, and
// the light checker board their snapshots are drawn on, so that alpha and
// shadows show in a picture.
#pragma once

#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/display_connection.h"
#include "platform/event_loop.h"
#include "platform/window.h"
#include "toolkit/controls/frame_button.h"
#include "toolkit/controls/text_label.h"
#include "toolkit/core/host_window.h"
#include "toolkit/core/platform_window_port.h"
#include "toolkit/core/resources.h"

namespace vidmora::toolkit::demo {

struct DemoWindow {
    std::unique_ptr<platform::DisplayConnection> display;
    std::unique_ptr<platform::Window> window;
    std::optional<PlatformWindowPort> port;
    HostWindow host;

    // Opens the display, starts the toolkit and attaches a host to a
    // borderless width x height window at (60, 40) with the frame buttons, the
    // rounded look and the shadow. `before_startup` runs once the display is
    // open, for the desktop services a page needs. Prints why and returns
    // false when the display or the window cannot be had.
    bool Open(platform::EventLoop& loop, const char* program, const char* title, int width, int height,
              const std::function<void()>& before_startup = {}) {
        std::string error;
        display = platform::DisplayConnection::Open(loop, &error);
        if (!display) return Fail(program, error);
        if (before_startup) before_startup();
        ToolkitStartup();
        UseFrameButtonsForHosts();
        UseLabelsForHostCaptions();

        platform::WindowOptions o;
        o.bounds = {60, 40, width, height};
        o.borderless = true;
        o.double_clicks = true;
        o.title = title;
        window = platform::Window::Create(o, &error);
        if (!window) return Fail(program, error);
        port.emplace(*window);
        AttachOptions options;
        options.colour = 0x5A3A1E;  // COLORREF: a deep blue
        options.frame_flags = kFrameCaption | kFrameClose | kFrameMaximise | kFrameMinimise;
        options.resizable = true;
        options.window_alpha = 240;
        options.frame_style = FrameStyle::kRounded;
        host.Attach(*port, options);
        return true;
    }

    // Shows the window with the gallery's fade-in.
    void Show(platform::EventLoop& loop) {
        window->Show();
        host.animator().ShowAnimated(WindowAnimation::kFade, 200);
        loop.ProcessPending();
    }

    // Runs until the window is closed, or for `seconds` when that is more
    // than zero.
    void RunUntilClosed(platform::EventLoop& loop, int seconds) {
        if (seconds > 0)
            loop.RunUntil([&] { return !window->IsAlive(); }, std::chrono::seconds(seconds));
        else
            loop.RunUntil([&] { return !window->IsAlive(); });
    }

private:
    static bool Fail(const char* program, const std::string& error) {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
        return false;
    }
};

// Fills the whole of `cr`'s width x height with a light checker board.
inline void PaintCheckerBoard(cairo_t* cr, int width, int height) {
    constexpr int kCell = 12;
    cairo_set_source_rgb(cr, 0.96, 0.96, 0.96);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.86, 0.86, 0.86);
    for (int y = 0; y < height; y += kCell)
        for (int x = (y / kCell % 2) * kCell; x < width; x += 2 * kCell) cairo_rectangle(cr, x, y, kCell, kCell);
    cairo_fill(cr);
}

}  // namespace vidmora::toolkit::demo
