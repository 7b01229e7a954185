// The toolkit's own event numbers.
//
// Window messages, virtual-key codes, system commands, hit-test codes and
// cursor ids are the platform's (platform/messages.h); the toolkit adds its
// events for controls and host messages, 10240 to 10264. A double click
// reaches controls as a left-button press (WM_LBUTTONDOWN) whose wparam is
// kDoubleClickMark.
#pragma once

#include "platform/messages.h"

namespace vidmora::toolkit {

// wparam of a left-button press that is really a double click.
inline constexpr int kDoubleClickMark = 10086;

// Toolkit events (controls) and host messages.
enum Event : unsigned {
    EvFocusGained = 10240,
    EvFocusLost = 10241,
    EvMouseEnter = 10242,
    EvMouseLeave = 10243,
    EvClick = 10244,
    EvSizeChanged = 10245,
    EvHidden = 10246,
    EvShown = 10247,
    EvTransitionPaint = 10248,
    EvGroupSelect = 10249,
    EvPressQuery = 10250,
    EvRegisterAccel = 10251,
    EvPresentRequest = 10253,
    EvDisabledLookQuery = 10254,
    EvRedrawRequest = 10256,
    EvMoved = 10257,
    EvRelay = 10258,
    EvFocusQuery = 10260,
    EvAlphaChanged = 10261,
    EvFullRedraw = 10262,
    EvTransitionStart = 10263,
    EvTransitionEnd = 10264,
};

}  // namespace vidmora::toolkit
