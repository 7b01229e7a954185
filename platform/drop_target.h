// The X side of file drops, inside platform/ only (the layers above use
// file_drop.h): the receiving side of the XDND protocol (version 5). A drop
// target serves one top-level window; the top-level itself and any of its
// descendants (a panel the player draws into, for instance) can be
// registered, each with its own handler. A drop goes to the smallest
// registered window under the pointer and hands it the dropped files' local
// paths (from `text/uri-list`, file URIs percent-decoded, in the file
// system's bytes, ready to be opened).
//
// Thread contract: UI thread only. Events for the top-level window must reach
// `HandleEvent` (the event loop offers it every raw event); the handler runs
// inside that call, on the UI thread.
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/file_drop.h"

namespace vidmora::platform {

class DropTarget {
public:
    DropTarget(Display* display, ::Window toplevel);
    ~DropTarget();
    DropTarget(const DropTarget&) = delete;
    DropTarget& operator=(const DropTarget&) = delete;

    // Accepts drops on `window` (the top-level or one of its descendants).
    void Register(::Window window, FileDropHandler handler);
    void Unregister(::Window window);

    // Serves XDND client messages and the dropped data's arrival. Answers
    // true when the event belonged to the protocol.
    bool HandleEvent(const XEvent& event);

    ::Window Toplevel() const { return toplevel_; }

private:
    struct Registration {
        ::Window window;
        FileDropHandler handler;
    };
    void OnEnter(const XClientMessageEvent& message);
    void OnPosition(const XClientMessageEvent& message);
    void OnDrop(const XClientMessageEvent& message);
    void OnSelectionNotify(const XSelectionEvent& selection);
    void SendStatus(bool accept);
    void SendFinished(bool accepted);
    // An XDND client message to the drag source: our window, then four words.
    void SendToSource(Atom message_type, long l1, long l2, long l3, long l4);
    void Reset();
    // The registered window under a point in root coordinates, or 0.
    ::Window RegisteredWindowAt(int root_x, int root_y) const;

    Display* display_;
    ::Window toplevel_;
    std::vector<Registration> registrations_;

    Atom xdnd_aware_, xdnd_enter_, xdnd_position_, xdnd_status_, xdnd_leave_, xdnd_drop_,
        xdnd_finished_, xdnd_selection_, xdnd_type_list_, xdnd_action_copy_, uri_list_,
        drop_property_;

    // The drag in progress.
    ::Window source_ = 0;
    int source_version_ = 0;
    bool offers_uri_list_ = false;
    ::Window target_window_ = 0;   // registered window under the pointer
    bool awaiting_data_ = false;   // a drop was accepted; its data is on the way
    ::Window drop_window_ = 0;     // where the awaited data goes
};

}  // namespace vidmora::platform
