// A panel as a desktop has one, for the end-to-end tests of full screen and
// maximise under a window manager:
//   dock_helper top HEIGHT     a dock window across the top of the screen,
//                              HEIGHT pixels high, pure red, that reserves
//                              its strip (_NET_WM_STRUT_PARTIAL)
// It prints "ready" once mapped and then stays until killed; exits 2
// without a display.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 3 || std::strcmp(argv[1], "top") != 0) {
        std::fprintf(stderr, "usage: dock_helper top HEIGHT\n");
        return 1;
    }
    const int height = std::atoi(argv[2]);
    Display* display = XOpenDisplay(nullptr);
    if (!display || height <= 0) return 2;
    const int screen = DefaultScreen(display);
    const int width = DisplayWidth(display, screen);
    XSetWindowAttributes attrs{};
    attrs.background_pixel = 0xFF0000;
    const Window dock = XCreateWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                      CWBackPixel, &attrs);
    // The type and the strut are read when the window manager takes the
    // window: both are set before the map.
    Atom dock_type = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(display, dock, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&dock_type), 1);
    // left, right, top, bottom, then the start and end of each side's strip.
    long strut[12] = {0, 0, height, 0, 0, 0, 0, 0, 0, width - 1, 0, 0};
    XChangeProperty(display, dock, XInternAtom(display, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(strut), 12);
    long old_strut[4] = {0, 0, height, 0};
    XChangeProperty(display, dock, XInternAtom(display, "_NET_WM_STRUT", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(old_strut), 4);
    // Without a position of the user's the window manager would place it.
    XSizeHints place{};
    place.flags = USPosition | PPosition | USSize | PSize;
    place.width = width;
    place.height = height;
    XSetWMNormalHints(display, dock, &place);
    XStoreName(display, dock, "vidmora-test-dock");
    XMapWindow(display, dock);
    XSync(display, False);
    std::puts("ready");
    std::fflush(stdout);
    for (;;) {
        XEvent e;
        XNextEvent(display, &e);
    }
}
