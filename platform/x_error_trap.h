// Catches the X errors of a few requests on windows that another program
// owns and may destroy at any moment (a drag source, a clipboard requester),
// so that a vanished peer costs a failed step and not the program.
//
// Thread contract: UI thread; traps do not nest across threads.
#pragma once

#include <X11/Xlib.h>

namespace vidmora::platform {

class XErrorTrap {
public:
    explicit XErrorTrap(Display* display);
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    // Waits for the server to process the requests so far and answers
    // whether any of them failed since the trap was set.
    bool Failed();

private:
    Display* display_;
    int (*previous_)(Display*, XErrorEvent*);
    bool* previous_flag_;
};

}  // namespace vidmora::platform
