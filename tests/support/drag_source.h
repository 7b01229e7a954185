// A drag source of the test's own on its own X connection: it owns the
// XdndSelection, speaks the source side of XDND to a target window, serves
// the data request and records the target's answers. The test pumps the
// connection's events into Handle.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/selection_reply.h"

namespace vidmora::platform::testing {

class DragSource {
public:
    // Creates an unmapped 1x1 window that acts as the source. XSync makes sure the XdndSelection
    // ownership is in place before the test sends Enter and the target asks for data.
    DragSource(Display* display, std::vector<std::string> types, std::string data)
        : display_(display), types_(std::move(types)), data_(std::move(data)) {
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        selection_ = A("XdndSelection");
        XSetSelectionOwner(display_, selection_, window_, CurrentTime);
        XSync(display_, False);
    }
    ::Atom A(const char* name) { return XInternAtom(display_, name, False); }

    // Each XDND message carries the source window in data.l[0]. The caller's four values fill l[1]
    // to l[4]. Format 32 sends them as longs.
    void Send(::Window target, const char* type, long l1, long l2, long l3, long l4) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = target;
        e.xclient.message_type = A(type);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(window_);
        e.xclient.data.l[1] = l1;
        e.xclient.data.l[2] = l2;
        e.xclient.data.l[3] = l3;
        e.xclient.data.l[4] = l4;
        XSendEvent(display_, target, False, NoEventMask, &e);
        XFlush(display_);
    }
    void Enter(::Window target) {
        long l[3] = {0, 0, 0};
        // With more than three types, the full list goes into the XdndTypeList property on the
        // source window and bit 0 of l[1] flags it. With three or fewer, the atoms travel inline
        // in l[2] to l[4], and unused slots stay 0.
        const bool many = types_.size() > 3;
        if (many) {
            std::vector<long> atoms;
            for (auto& t : types_) atoms.push_back(static_cast<long>(A(t.c_str())));
            XChangeProperty(display_, window_, A("XdndTypeList"), XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
        } else {
            for (std::size_t i = 0; i < types_.size(); ++i) l[i] = static_cast<long>(A(types_[i].c_str()));
        }
        // The high byte holds protocol version 5, so four types give (5 << 24) | 1, and two types
        // give 5 << 24.
        Send(target, "XdndEnter", (5L << 24) | (many ? 1 : 0), l[0], l[1], l[2]);
    }
    void Position(::Window target, int root_x, int root_y) {
        // Root x goes in the high 16 bits and y in the low 16 bits: (100, 40) packs to 100 * 65536
        // + 40 = 6553640. The message also carries CurrentTime as its time and asks for a copy.
        Send(target, "XdndPosition", 0, (static_cast<long>(root_x) << 16) | root_y, CurrentTime,
             static_cast<long>(A("XdndActionCopy")));
    }
    void Drop(::Window target) { Send(target, "XdndDrop", 0, CurrentTime, 0, 0); }

    // Serves the data request and records the target's answers.
    void Handle(XEvent& e) {
        // Bit 0 of l[1] is the target's accept flag, in both XdndStatus and XdndFinished.
        if (e.type == ClientMessage && e.xclient.message_type == A("XdndStatus")) {
            status_accepts = (e.xclient.data.l[1] & 1) != 0;
        } else if (e.type == ClientMessage && e.xclient.message_type == A("XdndFinished")) {
            finished_accepted = (e.xclient.data.l[1] & 1) != 0;
        } else if (e.type == SelectionRequest) {
            const XSelectionRequestEvent& r = e.xselectionrequest;
            XEvent reply = vidmora::testing::SelectionReplyTo(r);
            // Only text/uri-list gets the data written to the requestor's property. For any other
            // target, the reply goes back as SelectionReplyTo built it, with no property set here.
            if (r.target == A("text/uri-list")) {
                XChangeProperty(display_, r.requestor, r.property, r.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(data_.data()),
                                static_cast<int>(data_.size()));
                reply.xselection.property = r.property;
            }
            XSendEvent(display_, r.requestor, False, NoEventMask, &reply);
            XFlush(display_);
        }
    }

    // These stay empty until the target answers, so a test can tell "no answer yet" from
    // "refused".
    std::optional<bool> status_accepts;
    std::optional<bool> finished_accepted;

private:
    Display* display_;
    std::vector<std::string> types_;
    std::string data_;
    ::Window window_;
    ::Atom selection_;
};

}  // namespace vidmora::platform::testing
