// A window with a child panel that prints every message it receives, one
// line each, so that scripts (xdotool) can drive it and read what happened.
//
//   platform_demo            runs until Escape is pressed or the window closes
//
// Lines: "ready top=<id> panel=<id>" once both windows are painted, then
// "<top|panel> <message> w=<wparam> x=<low word> y=<high word>"; keys print
// the virtual key as w. "T" starts a 100 ms timer that ticks three times.

#include <cairo.h>

#include <cstdio>
#include <string>

#include "platform/display_connection.h"
#include "platform/event_loop.h"
#include "platform/message_names.h"
#include "platform/window.h"

using namespace vidmora::platform;

namespace {

void Fill(Window& window, double r, double g, double b) {
  Size size = window.ClientSize();
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.width, size.height);
  cairo_t* cr = cairo_create(image);
  cairo_set_source_rgb(cr, r, g, b);
  cairo_paint(cr);
  cairo_destroy(cr);
  window.Present(image, *window.PaintArea(), {window.PaintArea()->x, window.PaintArea()->y});
  cairo_surface_destroy(image);
}

bool Logged(Message m) {
  // Hit tests and cursor questions come with every move; leave them out.
  return m != WM_NCHITTEST && m != WM_SETCURSOR;
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  EventLoop loop;
  std::string error;
  auto display = DisplayConnection::Open(loop, &error);
  if (!display) {
    std::fprintf(stderr, "platform_demo: %s\n", error.c_str());
    return 2;
  }
  int painted = 0;
  int ticks = 0;
  auto logger = [&](const char* who, double r, double g, double b) {
    return [&, who, r, g, b](Window& w, Message m, WParam wp, LParam lp) -> LResult {
      if (Logged(m)) {
        std::printf("%s %s w=%lu x=%d y=%d\n", who, MessageName(m).c_str(),
                    static_cast<unsigned long>(wp), XFromLParam(lp), YFromLParam(lp));
      }
      switch (m) {
        case WM_PAINT:
          Fill(w, r, g, b);
          ++painted;
          return 0;
        case WM_KEYDOWN:
          if (wp == VK_ESCAPE) loop.Quit(0);
          if (wp == 'T') w.SetTimer(1, 100);
          return 0;
        case WM_TIMER:
          if (++ticks == 3) w.KillTimer(1);
          return 0;
        case WM_DESTROY:
          if (!w.Parent()) loop.Quit(0);
          return 0;
        default:
          return DefaultWindowProcedure(w, m, wp, lp);
      }
    };
  };

  WindowOptions top_options;
  top_options.title = "Vidmora platform demo";
  top_options.bounds = {100, 100, 400, 300};
  top_options.double_clicks = true;
  top_options.procedure = logger("top", 0.2, 0.2, 0.25);
  auto top = Window::Create(top_options, &error);
  if (!top) {
    std::fprintf(stderr, "platform_demo: %s\n", error.c_str());
    return 2;
  }
  WindowOptions panel_options;
  panel_options.parent = top.get();
  panel_options.bounds = {50, 50, 200, 100};
  panel_options.visible = true;
  panel_options.procedure = logger("panel", 0.1, 0.5, 0.8);
  auto panel = Window::Create(panel_options, &error);
  top->Show();
  loop.RunUntil([&] { return painted >= 2; });
  std::printf("ready top=%llu panel=%llu\n", static_cast<unsigned long long>(top->Handle()),
              static_cast<unsigned long long>(panel->Handle()));
  int code = loop.Run();
  std::printf("quit\n");
  top->Destroy();  // the panel goes with it
  panel.reset();
  top.reset();
  return code;
}
