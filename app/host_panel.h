// A panel of the main window: a real child window with a toolkit host on
// it, so that the windowless controls on it are composed and get their
// input. The title strip, the play bar, the play list and the source view
// are each one.
//
// Thread contract: UI thread only.
#pragma once

#include <memory>

#include "platform/window.h"
#include "toolkit/core/control.h"
#include "toolkit/core/host_window.h"
#include "toolkit/core/platform_window_port.h"

namespace vidmora::app {

class HostPanel {
public:
    HostPanel() = default;
    ~HostPanel();
    HostPanel(const HostPanel&) = delete;
    HostPanel& operator=(const HostPanel&) = delete;

    // Makes the child window at `bounds` of `parent` and attaches the host:
    // no frame controls, not layered, plain, shown at once, not resizable.
    // The panel starts with its composition held (below): its owner builds
    // its controls on it, then releases it.
    bool Create(platform::Window& parent, const platform::Rect& bounds,
                const toolkit::AttachOptions& look);
    // Detaches the host and destroys the window; the controls on it must
    // have been destroyed before.
    void Destroy();

    platform::Window& window() { return *window_; }
    toolkit::WindowPort* port() { return port_.get(); }
    toolkit::HostWindow& host() { return *host_; }
    bool created() const { return window_ != nullptr; }

    // While the window is built, every control made, moved or given its
    // pictures would compose the panel and put it on screen, dozens of times
    // before the window is even shown. Held, the panel composes nothing;
    // released, it composes itself whole once, which its window's next
    // expose (the first map) shows.
    void HoldComposition();
    void ReleaseComposition();

    // The options every panel shares; the caller adds its picture or colour.
    static toolkit::AttachOptions PlainLook();

private:
    std::unique_ptr<platform::Window> window_;
    std::unique_ptr<toolkit::PlatformWindowPort> port_;
    std::unique_ptr<toolkit::HostWindow> host_;
};

// Moves a control of a panel to a rectangle of the layout.
inline void MoveTo(toolkit::Control& control, const platform::Rect& r) { control.Move(r.x, r.y, r.width, r.height); }

}  // namespace vidmora::app
