// The desktop's own file chooser through the XDG desktop portal: the method
// OpenFile of org.freedesktop.portal.FileChooser on the session bus, whose
// answer comes later as the Response signal of a request object. It shows
// the chooser of whatever desktop runs (GNOME, KDE, a sandbox's host).
//
// Only a bus the environment names is used ($DBUS_SESSION_BUS_ADDRESS, else
// the socket $XDG_RUNTIME_DIR/bus): nothing starts a bus of its own.
//
// Thread contract: RunPortalOpenFile blocks until the chooser closes and is
// meant for a worker thread; it runs a GLib main context of its own on the
// calling thread and shares nothing with other threads.
#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/window.h"

namespace vidmora::platform {

struct PortalFileFilter {
    std::string name;                // UTF-8, shown to the user
    std::vector<std::string> globs;  // "*.torrent"
};

struct PortalOpenFileRequest {
    std::string title;  // UTF-8
    std::vector<PortalFileFilter> filters;
    WindowHandle parent = 0;  // the chooser stays above it ("x11:<id>")
};

struct PortalOpenFileAnswer {
    bool chosen = false;
    std::string path;  // the chosen file's path, when chosen
};

// Shows the portal's chooser for one existing file. Nothing (nullopt) when no
// session bus is named or no portal with a file chooser answers on it; the
// caller then tries another chooser. A stop request closes the chooser and
// answers "not chosen".
std::optional<PortalOpenFileAnswer> RunPortalOpenFile(const PortalOpenFileRequest& request, std::stop_token stop);

}  // namespace vidmora::platform
