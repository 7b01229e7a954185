// Drops a file on a window as a file manager does (XDND, text/uri-list), for
// the end-to-end tests:
//   drop_helper WINDOW-ID ROOT-X ROOT-Y FILE
// Exits 0 when the target accepted the drop, 1 when it refused it, 2 when
// it did not answer within ten seconds.
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/drag_source.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fputs("usage: drop_helper WINDOW-ID ROOT-X ROOT-Y FILE\n", stderr);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 2;
    const ::Window target = std::strtoul(argv[1], nullptr, 0);
    vidmora::platform::testing::DragSource source(display, {"text/uri-list"},
                                                  std::string("file://") + argv[4] + "\r\n");
    source.Enter(target);
    source.Position(target, std::atoi(argv[2]), std::atoi(argv[3]));
    source.Drop(target);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!source.finished_accepted && std::chrono::steady_clock::now() < end) {
        while (XPending(display)) {
            XEvent e;
            XNextEvent(display, &e);
            source.Handle(e);
        }
        pollfd p{ConnectionNumber(display), POLLIN, 0};
        ::poll(&p, 1, 50);
    }
    const int code = !source.finished_accepted ? 2 : *source.finished_accepted ? 0 : 1;
    XCloseDisplay(display);
    return code;
}
