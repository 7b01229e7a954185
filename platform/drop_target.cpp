/*
 * Receives XDND drags on one top-level window. The constructor advertises support through
 * XdndAware, and HandleEvent routes the source's Enter, Position, Leave and Drop client messages,
 * plus the later SelectionNotify, to private handlers. Enter records the source and whether it
 * offers text/uri-list. Each Position picks the smallest viewable registered window under the
 * pointer and answers with XdndStatus. Drop asks for the selection into a property on the
 * top-level; SelectionNotify reads it, answers XdndFinished, then calls the chosen window's
 * handler. Reset clears the drag state after each drop, refused drop or matching Leave.
 */
#include "platform/drop_target.h"

#include <X11/Xatom.h>

#include <algorithm>

#include "platform/uri_list.h"
#include "platform/x_error_trap.h"

namespace vidmora::platform {
namespace {

// Written into XdndAware as the XDND version this target speaks.
constexpr long kXdndVersion = 5;

}  // namespace

DropTarget::DropTarget(Display* display, ::Window toplevel) : display_(display), toplevel_(toplevel) {
    auto atom = [display](const char* name) { return XInternAtom(display, name, False); };
    xdnd_aware_ = atom("XdndAware");
    xdnd_enter_ = atom("XdndEnter");
    xdnd_position_ = atom("XdndPosition");
    xdnd_status_ = atom("XdndStatus");
    xdnd_leave_ = atom("XdndLeave");
    xdnd_drop_ = atom("XdndDrop");
    xdnd_finished_ = atom("XdndFinished");
    xdnd_selection_ = atom("XdndSelection");
    xdnd_type_list_ = atom("XdndTypeList");
    xdnd_action_copy_ = atom("XdndActionCopy");
    uri_list_ = atom("text/uri-list");
    drop_property_ = atom("VIDMORA_DROP");

    // Sources look for XdndAware on the top-level window under the pointer.
    Atom version = kXdndVersion;
    XChangeProperty(display_, toplevel_, xdnd_aware_, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&version), 1);
    // Flushed so the property reaches the server even if no later request flushes the buffer
    // before a drag arrives.
    XFlush(display_);
}

DropTarget::~DropTarget() {
    // Removing XdndAware makes sources stop offering drops to this top-level.
    XDeleteProperty(display_, toplevel_, xdnd_aware_);
    XFlush(display_);
}

void DropTarget::Register(::Window window, FileDropHandler handler) {
    // Unregistering first keeps one registration per window, so registering again replaces its
    // handler.
    Unregister(window);
    registrations_.push_back({window, std::move(handler)});
}

void DropTarget::Unregister(::Window window) {
    std::erase_if(registrations_, [window](const Registration& r) { return r.window == window; });
    // Forgetting the window mid-drag means a later drop is refused, or awaited data finds no
    // handler.
    if (target_window_ == window) target_window_ = 0;
    if (drop_window_ == window) drop_window_ = 0;
}

bool DropTarget::HandleEvent(const XEvent& event) {
    if (event.type == ClientMessage && event.xclient.window == toplevel_) {
        const Atom type = event.xclient.message_type;
        if (type == xdnd_enter_) {
            OnEnter(event.xclient);
        } else if (type == xdnd_position_) {
            OnPosition(event.xclient);
        } else if (type == xdnd_leave_) {
            // A Leave from another source, or one after a drop was accepted, is ignored so the
            // awaited data keeps its route.
            if (static_cast<::Window>(event.xclient.data.l[0]) == source_ && !awaiting_data_) Reset();
        } else if (type == xdnd_drop_) {
            OnDrop(event.xclient);
        } else {
            // Other client messages on the top-level are left to the remaining filters.
            return false;
        }
        return true;
    }
    if (event.type == SelectionNotify && event.xselection.requestor == toplevel_ &&
        event.xselection.selection == xdnd_selection_) {
        OnSelectionNotify(event.xselection);
        return true;
    }
    return false;
}

void DropTarget::Reset() {
    source_ = 0;
    source_version_ = 0;
    offers_uri_list_ = false;
    target_window_ = 0;
    awaiting_data_ = false;
    drop_window_ = 0;
}

void DropTarget::OnEnter(const XClientMessageEvent& message) {
    Reset();
    source_ = static_cast<::Window>(message.data.l[0]);
    // The version is the top byte of the second word: 0x05000001 gives version 5 with bit 0 set,
    // so the types come from XdndTypeList.
    source_version_ = static_cast<int>((static_cast<unsigned long>(message.data.l[1]) >> 24) & 0xFF);
    if (message.data.l[1] & 1) {
        // More than three types: the full list is on the source window.
        XErrorTrap trap(display_);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, source_, xdnd_type_list_, 0, 1024, False, XA_ATOM, &type,
                               &format, &count, &remaining, &data) == Success &&
            data) {
            // Xlib returns format-32 property data as longs, so atoms are read as long whatever
            // the platform's word size.
            const auto* atoms = reinterpret_cast<const long*>(data);
            for (unsigned long i = 0; i < count; ++i) {
                if (static_cast<Atom>(atoms[i]) == uri_list_) offers_uri_list_ = true;
            }
            XFree(data);
        }
    } else {
        // Otherwise up to three types sit in words 2 to 4, unused slots holding None.
        for (int i = 2; i <= 4; ++i) {
            if (static_cast<Atom>(message.data.l[i]) == uri_list_) offers_uri_list_ = true;
        }
    }
}

::Window DropTarget::RegisteredWindowAt(int root_x, int root_y) const {
    ::Window best = 0;
    long best_area = 0;
    XErrorTrap trap(display_);  // a registered panel may be going away
    for (const auto& r : registrations_) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, r.window, &attributes) ||
            attributes.map_state != IsViewable) {
            continue;
        }
        int x = 0, y = 0;
        ::Window child = 0;
        if (!XTranslateCoordinates(display_, DefaultRootWindow(display_), r.window, root_x, root_y,
                                   &x, &y, &child)) {
            continue;
        }
        // Coordinates outside 0..width-1 or 0..height-1 mean the point lies outside this window.
        if (x < 0 || y < 0 || x >= attributes.width || y >= attributes.height) continue;
        // Registered windows nest (the video panel inside the main window):
        // the innermost, the smallest, takes the drop.
        const long area = static_cast<long>(attributes.width) * attributes.height;
        // The first hit or a strictly smaller area wins; equal areas keep the earlier
        // registration.
        if (!best || area < best_area) {
            best = r.window;
            best_area = area;
        }
    }
    return best;
}

void DropTarget::OnPosition(const XClientMessageEvent& message) {
    if (static_cast<::Window>(message.data.l[0]) != source_ || awaiting_data_) return;
    const auto packed = static_cast<unsigned long>(message.data.l[2]);
    // Root x is the high 16 bits and y the low 16, read as signed shorts: 0x00640032 gives x 100,
    // y 50.
    const int root_x = static_cast<short>((packed >> 16) & 0xFFFF);
    const int root_y = static_cast<short>(packed & 0xFFFF);
    // Without text/uri-list there is never a target, so the status refuses.
    target_window_ = offers_uri_list_ ? RegisteredWindowAt(root_x, root_y) : 0;
    SendStatus(target_window_ != 0);
}

void DropTarget::OnDrop(const XClientMessageEvent& message) {
    if (static_cast<::Window>(message.data.l[0]) != source_ || awaiting_data_) return;
    // No registered window was under the last position, so the drop is refused at once and the
    // drag forgotten.
    if (!target_window_) {
        SendFinished(false);
        Reset();
        return;
    }
    awaiting_data_ = true;
    drop_window_ = target_window_;
    // Sources below version 1 send no timestamp with the drop, so CurrentTime is used.
    const Time time = source_version_ >= 1 ? static_cast<Time>(message.data.l[2]) : CurrentTime;
    // The answer arrives later as SelectionNotify on the top-level, which HandleEvent passes to
    // OnSelectionNotify.
    XConvertSelection(display_, xdnd_selection_, uri_list_, drop_property_, toplevel_, time);
    XFlush(display_);
}

void DropTarget::OnSelectionNotify(const XSelectionEvent& selection) {
    if (!awaiting_data_) return;
    std::vector<std::string> paths;
    if (selection.property != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        // Reads up to 1<<20 32-bit units and deletes the property in the same request.
        if (XGetWindowProperty(display_, toplevel_, selection.property, 0, 1 << 20, True,
                               AnyPropertyType, &type, &format, &count, &remaining,
                               &data) == Success &&
            data) {
            // Only 8-bit data is parsed; other formats leave paths empty and the drop is reported
            // as not accepted.
            if (format == 8) {
                paths = FilePathsFromUriList(
                    std::string_view(reinterpret_cast<const char*>(data), count));
            }
            XFree(data);
        }
    }
    const bool accepted = !paths.empty();
    // The source may end the drag as soon as it hears back, so answer first;
    // the handler may then take its time (open a file, show a notice).
    SendFinished(accepted);
    FileDropHandler handler;
    // The handler is copied out so it can still run after Reset clears the drag state.
    for (const auto& r : registrations_) {
        if (r.window == drop_window_) handler = r.handler;
    }
    Reset();
    if (accepted && handler) handler(paths);
}

void DropTarget::SendStatus(bool accept) {
    // Bit 1: send a position message for every move (no "quiet" rectangle),
    // since the registered windows under the pointer may change anywhere.
    SendToSource(xdnd_status_, (accept ? 1 : 0) | 2, 0, 0,
                 accept ? static_cast<long>(xdnd_action_copy_) : None);
}

void DropTarget::SendFinished(bool accepted) {
    // Bit 0 of the first word tells whether the drop was accepted; the second word names the
    // performed action, copy.
    SendToSource(xdnd_finished_, accepted ? 1 : 0,
                 accepted ? static_cast<long>(xdnd_action_copy_) : None, 0, 0);
}

void DropTarget::SendToSource(Atom message_type, long l1, long l2, long l3, long l4) {
    // Zero-initialised so the unused fields of the message go out as 0.
    XEvent reply{};
    reply.xclient.type = ClientMessage;
    reply.xclient.display = display_;
    reply.xclient.window = source_;
    reply.xclient.message_type = message_type;
    reply.xclient.format = 32;
    reply.xclient.data.l[0] = static_cast<long>(toplevel_);
    reply.xclient.data.l[1] = l1;
    reply.xclient.data.l[2] = l2;
    reply.xclient.data.l[3] = l3;
    reply.xclient.data.l[4] = l4;
    XErrorTrap trap(display_);  // the source may have gone
    // With an empty event mask, X delivers the message to the client that created the source
    // window.
    XSendEvent(display_, source_, False, NoEventMask, &reply);
    XFlush(display_);
}

}  // namespace vidmora::platform
