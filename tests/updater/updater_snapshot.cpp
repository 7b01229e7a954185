// A picture of the updater window half-way through a download (the README's
// picture): a loopback server sends half of a 2,000 KB archive and then holds
// the connection, the window's timer fills the status bar (size, speed,
// amount done, percent) and the progress bar, and the host's back buffer is
// written as a PNG. Needs an X display (xvfb-run); writes nothing outside
// its own temporary folder and OUT.png. With --asking, the picture is of
// the window asking whether to update, before the confirm:
//   build/tests/updater/updater_snapshot [--asking] OUT.png
// cpp-httplib before Xlib: Xlib's macros (Success) break its header.
#include "tests/support/loopback_http.h"

#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/display_connection.h"
#include "platform/event_loop.h"
#include "tests/support/temp_dir.h"
#include "toolkit/controls/frame_button.h"
#include "toolkit/controls/text_label.h"
#include "toolkit/core/handles.h"
#include "toolkit/core/host_window.h"
#include "toolkit/core/resources.h"
#include "updater/replacement_script.h"
#include "updater/updater_window.h"

using namespace vidmora;
using namespace std::chrono_literals;

namespace {

// The host attached to `window`, as the toolkit finds it.
toolkit::HostWindow* HostOf(platform::Window& window) {
    const auto handle = window.Property(toolkit::HostWindow::kProperty).value_or(0);
    return toolkit::handles::FindHost(static_cast<toolkit::ControlHandle>(handle));
}

bool WritePicture(platform::Window& window, const char* path) {
    toolkit::HostWindow* host = HostOf(window);
    if (!host || !host->compositor().back_buffer()) return false;
    cairo_surface_t* back = host->compositor().back_buffer();
    cairo_surface_flush(back);
    return cairo_surface_write_to_png(back, path) == CAIRO_STATUS_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
    const bool asking = argc == 3 && std::string(argv[1]) == "--asking";
    if (argc != 2 && !asking) {
        std::fprintf(stderr, "usage: %s [--asking] OUT.png\n", argv[0]);
        return 2;
    }
    const char* out = argv[argc - 1];
    platform::EventLoop loop;
    std::string error;
    auto display = platform::DisplayConnection::Open(loop, &error);
    if (!display) {
        std::fprintf(stderr, "updater_snapshot: %s\n", error.c_str());
        return 1;
    }
    toolkit::ToolkitStartup();
    toolkit::UseFrameButtonsForHosts();
    toolkit::UseLabelsForHostCaptions();

    testing::TempDir temp("vidmora-updater-snapshot");
    const std::string half(1024000, 'z');
    testing::ScriptedHttpServer server([&](const std::string&) {
        return testing::ScriptedReply{"HTTP/1.1 200 OK\r\nContent-Length: 2048000\r\n\r\n" + half, true};
    });

    updater::UpdaterWindow window(loop, "www.vidmora.invalid");
    if (!window.ok()) {
        std::fprintf(stderr, "updater_snapshot: no window\n");
        return 1;
    }
    updater::UpdaterHooks hooks;
    hooks.show_main_window = [](bool) {};
    hooks.launch = [](const std::vector<std::string>&) { return false; };
    hooks.end_program = [] {};
    hooks.trusted_key = updater::PublicKey{};  // the download never ends: any key does
    bool written = false;
    loop.Post([&] {
        if (asking) {
            loop.RunUntil([] { return false; }, 300ms);
            written = WritePicture(*window.window(), out);
            window.window()->Destroy();
            return;
        }
        window.session()->Confirm();
        // The timer shows the speed once a second; wait for its tick after
        // the half has arrived, so that every part of the bar is filled.
        const bool half_way = loop.RunUntil([&] { return window.status_part(3) == u"50%"; }, 60s);
        loop.RunUntil([] { return false; }, 300ms);
        written = half_way && WritePicture(*window.window(), out);
        window.window()->Destroy();
    });
    window.RunModal(updater::MakeUpdatePaths(temp.path() + "/vidmora", temp.path() + "/Documents"), std::move(hooks),
                    {"4.7", server.Url("/Vidmora.zip")});
    if (!written) std::fprintf(stderr, "updater_snapshot: the download did not reach its middle\n");
    return written ? 0 : 1;
}
