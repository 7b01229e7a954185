// Times a program's start on the X server of $DISPLAY, for the cold-start
// benchmark (main_window_bench.sh): from just before the program is started
// until a top-level window whose name or class matches is mapped, and, with
// --painted, until a region of the screen inside it shows a picture (its
// pixels are no longer one flat colour), which is the first composed frame
// on screen. Prints the milliseconds, ends the program (SIGTERM) and waits
// for it.
//
//   bench_app_first_frame (--name NAME | --class CLASS) [--painted X Y W H] -- PROGRAM ARGS...
//
// Exits 1 when nothing matched within 20 seconds. The X server must have no
// window manager (a window manager reparents the window, and the map of the
// program's own window is no longer seen on the root).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string WindowName(Display* d, Window w) {
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success &&
        data) {
        name.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    if (name.empty()) {
        char* plain = nullptr;
        if (XFetchName(d, w, &plain) && plain) {
            name = plain;
            XFree(plain);
        }
    }
    return name;
}

bool ClassMatches(Display* d, Window w, const std::string& wanted) {
    XClassHint hint{};
    if (!XGetClassHint(d, w, &hint)) return false;
    const bool match = (hint.res_name && wanted == hint.res_name) || (hint.res_class && wanted == hint.res_class);
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return match;
}

// True when the region of the screen is more than one flat colour.
bool RegionPainted(Display* d, int x, int y, int width, int height) {
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, width, height, AllPlanes, ZPixmap);
    if (!image) return false;
    const unsigned long first = XGetPixel(image, 0, 0);
    bool painted = false;
    for (int row = 0; row < height && !painted; row += 2)
        for (int col = 0; col < width && !painted; col += 2) painted = XGetPixel(image, col, row) != first;
    XDestroyImage(image);
    return painted;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
    std::string name, className;
    bool painted = false;
    int region[4] = {};
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (!std::strcmp(argv[i], "--name") && i + 1 < argc) {
            name = argv[++i];
        } else if (!std::strcmp(argv[i], "--class") && i + 1 < argc) {
            className = argv[++i];
        } else if (!std::strcmp(argv[i], "--painted") && i + 4 < argc) {
            painted = true;
            for (int& v : region) v = std::atoi(argv[++i]);
        } else {
            break;
        }
    }
    if (i >= argc - 1 || std::strcmp(argv[i], "--") != 0 || (name.empty() == className.empty())) {
        std::fputs("usage: bench_app_first_frame (--name NAME | --class CLASS) [--painted X Y W H] -- PROGRAM ARGS...\n",
                   stderr);
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fputs("bench_app_first_frame: no X display\n", stderr);
        return 2;
    }
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XSync(d, False);

    const auto start = Clock::now();
    // What the program prints must not mix with the figure.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[i + 1], &quiet, nullptr, argv + i + 1, environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) {
        std::perror("bench_app_first_frame");
        return 2;
    }
    const auto deadline = start + std::chrono::seconds(20);
    Window mapped = None;
    Clock::time_point mappedAt{};
    while (mapped == None && Clock::now() < deadline) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type != MapNotify || mapped != None) continue;
            const Window w = e.xmap.window;
            if ((!name.empty() && WindowName(d, w) == name) || (!className.empty() && ClassMatches(d, w, className))) {
                mapped = w;
                mappedAt = Clock::now();
            }
        }
        if (mapped == None) {
            pollfd p{ConnectionNumber(d), POLLIN, 0};
            poll(&p, 1, 5);
        }
    }
    Clock::time_point paintedAt = mappedAt;
    if (mapped != None && painted) {
        while (!RegionPainted(d, region[0], region[1], region[2], region[3]) && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        paintedAt = Clock::now();
    }
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    XCloseDisplay(d);
    if (mapped == None || paintedAt >= deadline) return 1;
    std::printf("%.0f\n", Ms((painted ? paintedAt : mappedAt) - start));
    return 0;
}
