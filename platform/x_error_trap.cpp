#include "platform/x_error_trap.h"

namespace vidmora::platform {
namespace {

// The innermost active trap's flag; errors seen while a trap is set land here.
thread_local bool* active_flag = nullptr;
thread_local bool flags[16];
thread_local int depth = 0;

int RecordError(Display*, XErrorEvent*) {
    if (active_flag) *active_flag = true;
    return 0;
}

}  // namespace

XErrorTrap::XErrorTrap(Display* display) : display_(display) {
    XSync(display_, False);  // errors of earlier requests are not ours to swallow
    previous_flag_ = active_flag;
    bool* flag = &flags[depth < 16 ? depth : 15];
    ++depth;
    *flag = false;
    active_flag = flag;
    previous_ = XSetErrorHandler(RecordError);
}

XErrorTrap::~XErrorTrap() {
    XSync(display_, False);
    XSetErrorHandler(previous_);
    active_flag = previous_flag_;
    --depth;
}

bool XErrorTrap::Failed() {
    XSync(display_, False);
    return active_flag && *active_flag;
}

}  // namespace vidmora::platform
