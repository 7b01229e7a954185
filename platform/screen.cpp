/*
 * Reads the primary screen's size and the desktop's work area from the X display. The work area is
 * the _NET_WORKAREA entry of the current desktop on the root window. When that is missing or
 * empty, the whole primary screen is used. The taskbar height is the gap between the work area's
 * bottom and the screen's bottom.
 */
#include "platform/screen.h"

#include <X11/Xatom.h>

#include "platform/x11_internal.h"

namespace vidmora::platform {

Size PrimaryScreenSize() {
  ::Display* d = x11::GetDisplay();
  if (!d) return {};
  int s = x11::ScreenNumber();
  return {DisplayWidth(d, s), DisplayHeight(d, s)};
}

namespace {

std::optional<Rect> PublishedWorkArea() {
  ::Display* d = x11::GetDisplay();
  if (!d) return std::nullopt;
  long desktop = 0;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, x11::Root(), x11::InternAtom("_NET_CURRENT_DESKTOP"), 0, 1, False,
                         XA_CARDINAL, &type, &format, &count, &after, &data) == Success && data) {
    // A missing _NET_CURRENT_DESKTOP leaves desktop 0.
    if (count == 1) desktop = reinterpret_cast<long*>(data)[0];
    XFree(data);
    data = nullptr;
  }
  std::optional<Rect> area;
  if (XGetWindowProperty(d, x11::Root(), x11::InternAtom("_NET_WORKAREA"), 0, 4096, False,
                         XA_CARDINAL, &type, &format, &count, &after, &data) == Success && data) {
    const long* values = reinterpret_cast<long*>(data);  // format 32 arrives as longs
    if (format == 32 && count >= 4) {
      // Each desktop has four cardinals (x, y, width, height), so desktop 2 starts at index 8. An
      // index past the list falls back to the first desktop.
      unsigned long at = static_cast<unsigned long>(desktop) * 4;
      if (at + 4 > count) at = 0;
      area = Rect{static_cast<int>(values[at]), static_cast<int>(values[at + 1]),
                  static_cast<int>(values[at + 2]), static_cast<int>(values[at + 3])};
    }
    XFree(data);
  }
  return area;
}

}  // namespace

Rect WorkArea() {
  if (auto area = PublishedWorkArea(); area && !area->Empty()) return *area;
  Size s = PrimaryScreenSize();
  return {0, 0, s.width, s.height};
}

int TaskbarHeight() {
  auto area = PublishedWorkArea();
  if (!area || area->Empty()) return 0;
  // A 1080-pixel screen with a work area ending at 1040 gives 40. Panels on the other edges are
  // not counted, and a negative gap gives 0.
  int h = PrimaryScreenSize().height - area->Bottom();
  return h > 0 ? h : 0;
}

}  // namespace vidmora::platform
