// How a host window makes its frame controls.
//
// The icon, the caption and the frame buttons are ordinary control classes
// that live above the host (the caption is a text label, the icon an image
// box). The host cannot name them, so the classes register their makers here
// at start-up; a host whose makers are missing simply has no such control.
//
// Thread contract: set once on the UI thread before the first Attach.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "toolkit/core/geometry.h"

namespace vidmora::toolkit {

class Control;
class HostWindow;

struct FrameControlMakers {
    // Each returns a created control the host then owns, or nullptr.
    std::function<std::unique_ptr<Control>(HostWindow&, const RectF&)> icon;
    std::function<std::unique_ptr<Control>(HostWindow&, const RectF&, const std::u16string& title)> caption;
    std::function<std::unique_ptr<Control>(HostWindow&, const RectF&, int type)> button;
    // Shows a new window title in the caption control.
    std::function<void(Control*, const std::u16string& title)> set_caption_text;
};

void SetFrameControlMakers(FrameControlMakers makers);
const FrameControlMakers& GetFrameControlMakers();

}  // namespace vidmora::toolkit
