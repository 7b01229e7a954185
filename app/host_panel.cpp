/*
 * Makes a panel as a child window of its parent, wraps that window in a toolkit port and attaches
 * a host to the port. The host's composition is held from creation until the owner releases it;
 * then it composes the whole client area once. Destroy tears the three down in the reverse of
 * their creation order.
 */
#include "app/host_panel.h"

namespace vidmora::app {

HostPanel::~HostPanel() { Destroy(); }

toolkit::AttachOptions HostPanel::PlainLook() {
    toolkit::AttachOptions look;
    look.frame_flags = 0;
    look.frame_style = toolkit::FrameStyle::kPlain;
    look.defer_first_show = false;
    look.resizable = false;
    look.caption_drag = false;
    look.blur = false;
    return look;
}

bool HostPanel::Create(platform::Window& parent, const platform::Rect& bounds,
                       const toolkit::AttachOptions& look) {
    platform::WindowOptions options;
    options.parent = &parent;
    options.bounds = bounds;
    options.visible = true;
    options.double_clicks = true;
    options.keep_background = true;
    window_ = platform::Window::Create(options);
    if (!window_) return false;
    port_ = std::make_unique<toolkit::PlatformWindowPort>(*window_, toolkit::WindowStyles{false, false, false});
    host_ = std::make_unique<toolkit::HostWindow>();
    if (!host_->Attach(*port_, look)) return false;
    HoldComposition();
    return true;
}

void HostPanel::HoldComposition() {
    if (host_) host_->compositor().set_suspended(true);
}

void HostPanel::ReleaseComposition() {
    // A host exists only after window_ was made, so the window used below is there too.
    if (!host_) return;
    toolkit::Compositor& compositor = host_->compositor();
    compositor.set_suspended(false);
    const platform::Size size = window_->ClientSize();
    // The whole client area, e.g. {0, 0, 300, 524} for a 300×524 panel, is composed and drawn at
    // the next expose.
    compositor.ComposeRect({0, 0, float(size.width), float(size.height)}, toolkit::Redraw::kLater);
}

void HostPanel::Destroy() {
    // The host goes first and the window last, since the port refers to the window and the host is
    // attached to the port.
    host_.reset();
    port_.reset();
    window_.reset();
}

}  // namespace vidmora::app
