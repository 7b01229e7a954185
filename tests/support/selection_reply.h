// The answer a selection owner sends to a request: the requestor, selection,
// target and time of the request, with no property (a refusal) until the
// owner names the one it wrote.
#pragma once

#include <X11/Xlib.h>

namespace vidmora::testing {

inline XEvent SelectionReplyTo(const XSelectionRequestEvent& request) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;
    return reply;
}

}  // namespace vidmora::testing
