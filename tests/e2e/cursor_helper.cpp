// Says whether the X server shows a pointer, for the end-to-end tests:
//   cursor_helper      prints "hidden" when the cursor on screen has no
//                      visible pixel (every pixel fully transparent), else
//                      "shown"; exits 2 without a display or XFixes.
// The server's own cursor image is what a person sees, whichever window or
// grab defined it.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdio>

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 2;
    int event_base = 0, error_base = 0;
    if (!XFixesQueryExtension(display, &event_base, &error_base)) return 2;
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    if (!image) return 2;
    bool visible = false;
    const unsigned long count = static_cast<unsigned long>(image->width) * image->height;
    // Each pixel is an ARGB word in an unsigned long; alpha is the top byte.
    for (unsigned long i = 0; i < count && !visible; ++i) visible = ((image->pixels[i] >> 24) & 0xFF) != 0;
    std::puts(visible ? "shown" : "hidden");
    XFree(image);
    XCloseDisplay(display);
    return 0;
}
