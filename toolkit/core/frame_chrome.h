// The frame part of a host window: the frame controls (icon, caption, frame
// buttons) and their layout, the caption drag, the border zones a
// resizable window is sized from and their cursors, the size limits, and
// the blur behind the window.
//
// Thread contract: used only on the host window's thread.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "toolkit/core/geometry.h"
#include "toolkit/core/handles.h"

namespace vidmora::toolkit {

class Control;
class HostWindow;

class FrameChrome {
public:
    explicit FrameChrome(HostWindow& host);
    ~FrameChrome();

    // Takes the frame flags (FrameFlag bits, kFrameAttached included) and
    // options at attach time.
    void Configure(unsigned flags, bool resizable, bool caption_drag, bool blur);
    // Makes the frame controls the flags ask for, from the registered makers.
    void CreateFrameControls();
    // Drops the frame controls and flags (the host detaches).
    void Reset();
    // Places the frame buttons from the right edge and the caption beside them.
    void LayoutFrame();

    // The border zone (1-8) a mouse message falls in when the window may be
    // resized from it now, else 0.
    int BorderZone(unsigned message, Word lparam) const;
    void ShowZoneCursor(int zone);
    // Sizes the window from the zone (the window system's sizing loop).
    void StartSizing(int zone, Word lparam);
    // A left press that no control takes: a double click near the top (or on
    // the caption) maximises or restores, else the caption drag moves the window.
    void OnPressOutsideControls(ControlHandle hit, bool double_click, Word lparam);
    // The window's title changed: the caption shows it.
    void OnTitleChanged();
    // Blur behind the rounded rectangle, where the window and the system allow it.
    void BlurBehind(const RectF& rect, int corner);
    // The smallest size the window may be dragged to.
    Size MinimumTrackingSize() const;

    bool CaptionDrag(std::optional<bool> set = std::nullopt);
    unsigned frame_flags() const { return frame_flags_; }
    bool framed() const;
    bool resizable() const { return resizable_; }
    bool blur() const { return blur_; }
    const std::vector<ControlHandle>& frame_buttons() const { return frame_buttons_; }
    ControlHandle caption_control() const { return caption_control_; }
    ControlHandle icon_control() const { return icon_control_; }

private:
    void ToggleMaximised();
    void StartCaptionDrag(Word lparam);

    HostWindow& host_;
    unsigned frame_flags_ = 0;
    bool resizable_ = false;
    bool caption_drag_ = true;
    bool blur_ = false;
    std::vector<ControlHandle> frame_buttons_;
    std::vector<std::unique_ptr<Control>> owned_frame_controls_;
    ControlHandle icon_control_ = 0;
    ControlHandle caption_control_ = 0;
};

}  // namespace vidmora::toolkit
