// Lists the names of the windows that appear on the X server, for the
// end-to-end tests:
//   window_names_helper   prints the name of every top-level window created
//                         from now on, one line each (UTF-8), as soon as it
//                         has one, until killed.
// A popup that lives for a few milliseconds (a notice closed as soon as the
// film starts) is seen all the same: the helper hears of each window from
// the server's own CreateNotify and PropertyNotify events instead of
// polling the window list.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }  // a window gone before we read it

std::string NameOf(Display* display, Window window, Atom netWmName, Atom utf8) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(display, window, netWmName, 0, 1024, False, utf8, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
        name.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    return name;
}

}  // namespace

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 2;
    XSetErrorHandler(IgnoreErrors);
    const Atom netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    std::puts("ready");
    std::fflush(stdout);
    std::set<std::string> said;
    auto say = [&](Window window) {
        std::string name = NameOf(display, window, netWmName, utf8);
        if (name.empty() || !said.insert(name).second) return;
        std::puts(name.c_str());
        std::fflush(stdout);
    };
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == CreateNotify) {
            XSelectInput(display, event.xcreatewindow.window, PropertyChangeMask);
            say(event.xcreatewindow.window);  // a name given before we listened
        } else if (event.type == PropertyNotify && event.xproperty.atom == netWmName) {
            say(event.xproperty.window);
        }
    }
}
