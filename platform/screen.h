// The primary screen, its work area and the taskbar height.
//
// UI thread only (it asks the display connection).
#pragma once

#include "platform/geometry.h"

namespace vidmora::platform {

Size PrimaryScreenSize();
// The area not covered by panels and taskbars (_NET_WORKAREA of the current
// desktop); the whole screen when the desktop does not publish it.
Rect WorkArea();
// Screen height minus the work area's bottom; 0 without a work area.
int TaskbarHeight();

}  // namespace vidmora::platform
