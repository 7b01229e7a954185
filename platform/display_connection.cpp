#include "platform/display_connection.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/x11_internal.h"

namespace vidmora::platform {

namespace {

DisplayConnection* g_connection = nullptr;

// Requests on windows that died in the meantime (a child process's window,
// a window destroyed by its owner) are normal; they must not end the program.
int OnXError(::Display*, XErrorEvent* e) {
  if (std::getenv("VIDMORA_X_ERRORS")) {
    std::fprintf(stderr, "X error %d (request %d.%d) on 0x%lx\n", e->error_code, e->request_code,
                 e->minor_code, e->resourceid);
  }
  return 0;
}

int OnXIoError(::Display*) {
  if (g_connection) g_connection->impl().MarkLost();
  return 0;
}

// Xlib calls this after the IO error handler. Returning (instead of exiting)
// leaves the connection dead but the process alive, so the loop can end.
void OnXIoErrorExit(::Display*, void*) {
  if (g_connection) g_connection->impl().MarkLost();
}

}  // namespace

DisplayConnection::DisplayConnection() : impl_(std::make_unique<Impl>()) {}

std::unique_ptr<DisplayConnection> DisplayConnection::Open(EventLoop& loop, std::string* error,
                                                           const char* display_name) {
  if (g_connection) {
    if (error) *error = "the display connection is already open";
    return nullptr;
  }
  XInitThreads();  // the player's window id and our own sends never race, but be safe
  // Xvfb refuses a connection that arrives while it is still closing the
  // previous one of the same process; a few quick retries ride that out.
  ::Display* display = nullptr;
  for (int attempt = 0; attempt < 10 && !display; ++attempt) {
    if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    display = XOpenDisplay(display_name);
  }
  if (!display) {
    if (error) *error = std::string("cannot open the X display ") + XDisplayName(display_name);
    return nullptr;
  }
  std::unique_ptr<DisplayConnection> c(new DisplayConnection());
  Impl& d = *c->impl_;
  d.display = display;
  d.loop = &loop;
  d.screen = DefaultScreen(display);
  d.root = RootWindow(display, d.screen);
  d.lost_handler = [&loop] { loop.Quit(1); };
  g_connection = c.get();

  XSetErrorHandler(OnXError);
  XSetIOErrorHandler(OnXIoError);
  XSetIOErrorExitHandler(display, OnXIoErrorExit, nullptr);

  // Held keys repeat as presses only, so a repeat is told from a new press.
  Bool supported = False;
  XkbSetDetectableAutoRepeat(display, True, &supported);
  d.detectable_repeat = supported == True;
  x11::InitKeyState(display);
  x11::ReadDesktopDoubleClickSettings(d);

  // A window manager announces itself through a child window of the root.
  Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, d.root, check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                         &after, &data) == Success &&
      data) {
    d.has_wm = count == 1;
    XFree(data);
  }

  d.watch = loop.WatchFd(ConnectionNumber(display), kFdReadable, [&d](unsigned bits) {
    if (d.lost) return;
    // Reading moves the server's events into Xlib's queue; a dead
    // connection makes XEventsQueued report the IO error.
    XEventsQueued(d.display, QueuedAfterReading);
    d.DispatchReady();
  });
  loop.AddSource(&d);
  return c;
}

DisplayConnection::~DisplayConnection() {
  Impl& d = *impl_;
  d.loop->RemoveSource(&d);
  d.loop->UnwatchFd(d.watch);
  if (d.lost) {
    for (auto& service : d.services) (void)service.release();
  }
  // Newest first, while the display is still open.
  while (!d.services.empty()) d.services.pop_back();
  if (!d.lost) {
    for (auto& [id, cursor] : d.system_cursors) XFreeCursor(d.display, cursor);
    if (d.invisible_cursor) XFreeCursor(d.display, d.invisible_cursor);
    XCloseDisplay(d.display);
  }
  // A lost display is not closed: closing talks to the dead server. The
  // memory goes with the process.
  g_connection = nullptr;
}

DisplayConnection* DisplayConnection::Get() { return g_connection; }

bool DisplayConnection::Lost() const { return impl_->lost; }

void DisplayConnection::SetLostHandler(std::function<void()> handler) {
  impl_->lost_handler = std::move(handler);
}

void DisplayConnection::Flush() {
  if (!impl_->lost) XFlush(impl_->display);
}

void DisplayConnection::Sync() {
  if (!impl_->lost) XSync(impl_->display, False);
}

bool DisplayConnection::HasWindowManager() const { return impl_->has_wm; }

unsigned DisplayConnection::DoubleClickTimeMs() const { return impl_->double_click_ms; }
int DisplayConnection::DoubleClickDistance() const { return impl_->double_click_distance; }
void DisplayConnection::SetDoubleClickLimits(unsigned time_ms, int distance) {
  impl_->double_click_ms = time_ms;
  impl_->double_click_distance = distance;
}

void DisplayConnection::Impl::MarkLost() {
  if (lost) return;
  lost = true;
  if (loop) loop->UnwatchFd(watch);
  if (lost_handler) lost_handler();
}

bool DisplayConnection::Impl::DispatchReady() {
  if (lost) return false;
  bool did = false;
  // Events already in Xlib's queue, without blocking; a bounded batch so that
  // posted tasks and timers get their turn during event storms.
  for (int n = 0; n < 256 && !lost && XPending(display) > 0; ++n) {
    XEvent event;
    XNextEvent(display, &event);
    did = true;
    x11::DispatchEvent(event);
  }
  if (!lost) XFlush(display);
  return did;
}

bool DisplayConnection::Impl::PrepareToWait() {
  if (lost) return false;
  // Requests made since the last dispatch (a move from a posted task, a
  // cursor from a timer) must reach the server before we sleep; and events
  // that some reply brought along are already here, with no fd to wake us.
  XFlush(display);
  return XEventsQueued(display, QueuedAlready) > 0;
}

bool DisplayConnection::Impl::DispatchIdle() {
  if (lost) return false;
  // Paint one window at a time, parents before children (creation order), so
  // that new events can interleave with long paints.
  for (std::size_t i = 0; i < creation_order.size(); ++i) {
    Window* w = creation_order[i];
    if (w->impl().invalid && w->IsAlive()) {
      w->UpdateNow();
      XFlush(display);
      return true;
    }
  }
  return false;
}

namespace x11 {

::Display* GetDisplay() {
  if (!g_connection || g_connection->impl().lost) return nullptr;
  return g_connection->impl().display;
}

DisplayConnection::Impl* Connection() { return g_connection ? &g_connection->impl() : nullptr; }

int ScreenNumber() { return g_connection ? g_connection->impl().screen : 0; }
::Window Root() { return g_connection ? g_connection->impl().root : 0; }

Atom InternAtom(const char* name) {
  auto* d = Connection();
  if (!d || d->lost) return None;
  auto it = d->atoms.find(name);
  if (it != d->atoms.end()) return it->second;
  Atom atom = XInternAtom(d->display, name, False);
  d->atoms.emplace(name, atom);
  return atom;
}

std::uint64_t AddRawEventFilter(RawEventFilter filter) {
  auto* d = Connection();
  if (!d) return 0;
  auto id = d->next_hook_id++;
  d->raw_filters.emplace(id, std::move(filter));
  return id;
}

void RemoveRawEventFilter(std::uint64_t id) {
  if (auto* d = Connection()) d->raw_filters.erase(id);
}

void SetWindowRawEventFilter(Window& window, RawEventFilter filter) {
  window.impl().raw_filter = std::move(filter);
}

std::uint64_t AddDefaultProcedureHook(DefaultProcedureHook hook) {
  auto* d = Connection();
  if (!d) return 0;
  auto id = d->next_hook_id++;
  d->default_hooks.emplace(id, std::move(hook));
  return id;
}

void RemoveDefaultProcedureHook(std::uint64_t id) {
  if (auto* d = Connection()) d->default_hooks.erase(id);
}

void SetTextLookup(TextLookup lookup) {
  if (auto* d = Connection()) d->text_lookup = std::move(lookup);
}

}  // namespace x11

}  // namespace vidmora::platform
