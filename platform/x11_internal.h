// Inside platform/ only: the X11 side of windows and the display connection.
// Nothing above platform/ includes this header (it brings Xlib in).
//
// It also holds the extension points for the rest of the platform layer:
// raw X event filters (selections, drag and drop, the input method), hooks on
// the default window procedure (the move/size loop behind WM_NCLBUTTONDOWN and
// WM_SYSCOMMAND), and the text lookup of key presses (XIM).
//
// UI thread only, like everything in DisplayConnection and Window.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/display_connection.h"
#include "platform/event_loop.h"
#include "platform/window.h"

namespace vidmora::platform {

struct Window::Impl {
  Window* self = nullptr;
  ::Window xid = 0;
  Window* parent = nullptr;
  Window* owner = nullptr;
  std::vector<Window*> children;
  WindowKind kind = WindowKind::kNormal;
  std::shared_ptr<WindowProcedure> procedure;

  Rect bounds;
  bool shown = false;
  bool enabled = true;
  bool topmost = false;
  bool alive = false;
  bool borderless = false;
  bool activate_on_map = false;
  PositionCode position = PositionCode::kNormal;
  bool full_screen = false;  // asked of the window manager, or taken without one
  bool maximised = false;
  std::string title;

  bool double_clicks = false;
  int class_cursor = IDC_ARROW;
  bool leave_tracked = false;
  Cursor cursor = 0;  // the shape shown over this window while the pointer is visible

  std::optional<Rect> invalid;   // waiting for WM_PAINT
  std::optional<Rect> painting;  // during WM_PAINT

  std::map<std::string, std::intptr_t, std::less<>> properties;
  std::map<std::uintptr_t, TimerId> timers;

  // Serial of the last configure request we made; ConfigureNotify events
  // older than it describe a geometry we have already replaced.
  unsigned long configure_serial = 0;

  Visual* visual = nullptr;
  int depth = 0;
  Colormap colormap = 0;  // owned when not the default one
  bool owns_colormap = false;

  // Sees every raw X event for this window before it becomes a message;
  // answering true consumes it.
  std::function<bool(XEvent&)> raw_filter;

  // Expires when the Window object is freed (a procedure may free its window
  // while it handles WM_DESTROY).
  std::shared_ptr<int> lifetime = std::make_shared<int>(0);

  void SendDestroyTree();
};



namespace x11 {

// The open display, or nullptr (none, or lost).
::Display* GetDisplay();
DisplayConnection::Impl* Connection();
int ScreenNumber();
::Window Root();
Atom InternAtom(const char* name);
::Window XidOf(const Window& window);
Window* FindWindow(::Window xid);

// Filters see every X event after XFilterEvent and before translation; a
// filter answering true consumes the event.
using RawEventFilter = std::function<bool(XEvent&)>;
std::uint64_t AddRawEventFilter(RawEventFilter filter);
void RemoveRawEventFilter(std::uint64_t id);
// One filter per window, run after the global ones for events of that window.
void SetWindowRawEventFilter(Window& window, RawEventFilter filter);

// Runs inside DefaultWindowProcedure before its own handling; the first hook
// answering a value decides the message.
using DefaultProcedureHook = std::function<std::optional<LResult>(Window&, Message, WParam, LParam)>;
std::uint64_t AddDefaultProcedureHook(DefaultProcedureHook hook);
void RemoveDefaultProcedureHook(std::uint64_t id);

// Turns a key press into typed text (UTF-8) and its keysym. The default uses
// XLookupString; the input method replaces it with Xutf8LookupString.
using TextLookup = std::function<std::string(XKeyEvent&, KeySym*)>;
void SetTextLookup(TextLookup lookup);

// While a hold is on (a clipboard read on its way), keyboard messages wait
// in the order typed instead of reaching their windows; the last release
// delivers them, to the windows that would have had them, unless a new hold
// starts meanwhile. A paste thus lands before the keys typed after it, as
// if the read had blocked, while the loop keeps turning.
void HoldKeyboardInput();
void ReleaseKeyboardInput();

// Keeps the table of keys down (GetAsyncKeyState) from the events as they
// arrive: presses, releases (not the releases of auto-repeat), the
// keyboard's state that follows the focus coming (KeymapNotify), and none
// down once the focus has gone.
void NoteKeyboardEvent(const XEvent& event);

// Delivers typed UTF-8 text to a window as WM_CHAR (or WM_SYSCHAR), one
// message per byte of its GBK form, as an ANSI window receives it.
void DeliverText(Window& window, const std::string& utf8, bool system);

// Something of the platform layer that lives exactly as long as one display
// connection (the clipboard and drop targets, the input method). The
// connection owns it and destroys it, newest first, while the display is
// still open, so its destructor may free its X resources; a program that
// opens a new connection (tests do) thus frees the old connection's services.
// A lost connection abandons them instead: their destructors would talk to a
// dead server, and the memory goes with the process, as the display's does.
class ConnectionService {
 public:
  virtual ~ConnectionService() = default;
};

// The open connection's service of type T, or nullptr (none yet, or no open
// connection).
template <class T>
T* FindService();
// The open connection's service of type T, made as T(connection) on first
// use; nullptr without an open connection.
template <class T>
T* UseService();

// Internal plumbing between the platform's own files.
void DispatchEvent(XEvent& event);
void RegisterWindow(Window* window);
void UnregisterWindow(Window* window);
void ApplyCursor(Window& window);
void OnWindowDestroyed(Window& window);
void MoveFocusAwayFrom(Window& window);
void NotifyCaptureEnded(Window& window);
// Makes `window` the focus in our books (messages included), without asking
// the server.
void SetFocusState(Window* window);
int VirtualKeyFromKeysym(KeySym keysym);
void InitKeyState(::Display* display);
// Takes the double-click time and distance from the desktop's XSETTINGS.
void ReadDesktopDoubleClickSettings(DisplayConnection::Impl& connection);
// Whether the pointer is over this window itself (not one of our child
// windows); foreign children, such as a player's video window, count as part
// of the window.
bool PointerDirectlyOver(Window& window);

}  // namespace x11

struct DisplayConnection::Impl : EventSource {
  ::Display* display = nullptr;
  EventLoop* loop = nullptr;
  int screen = 0;
  ::Window root = 0;
  WatchId watch = 0;
  bool lost = false;
  bool has_wm = false;
  std::function<void()> lost_handler;

  std::unordered_map<std::string, Atom> atoms;
  std::unordered_map<::Window, Window*> windows;
  std::vector<Window*> creation_order;  // painting order

  std::map<std::uint64_t, x11::RawEventFilter> raw_filters;
  std::map<std::uint64_t, x11::DefaultProcedureHook> default_hooks;
  std::uint64_t next_hook_id = 1;
  x11::TextLookup text_lookup;

  unsigned double_click_ms = 500;
  int double_click_distance = 4;
  struct LastPress {
    ::Window window = 0;
    unsigned button = 0;
    Time time = 0;
    int x_root = 0, y_root = 0;
    bool was_double = false;
  } last_press;

  Window* capture = nullptr;
  Window* focus = nullptr;
  Window* active = nullptr;
  Window* hover = nullptr;  // the window the pointer is in
  std::set<unsigned> keys_down;  // keycodes, for the repeat bit of key messages
  bool detectable_repeat = false;  // the server marks no auto-repeat with a release
  // The keys down as the events told them, one bit per keycode (the layout
  // of XQueryKeymap), while the keyboard's events come to us.
  std::array<unsigned char, 32> key_vector{};
  bool keyboard_ours = false;
  // Without detectable auto-repeat, a release read before the repeat's press
  // had come in: the key stays down for a moment in case the press follows.
  struct {
    unsigned code = 0;
    std::chrono::steady_clock::time_point read_at;
  } pending_release;

  // Keyboard messages waiting for a clipboard read (x11::HoldKeyboardInput).
  struct HeldKey {
    WindowHandle window;
    Message message;
    WParam wparam;
    LParam lparam;
  };
  int keyboard_holds = 0;
  bool delivering_held_keys = false;
  std::deque<HeldKey> held_keys;

  int cursor_count = 0;  // ShowCursor count; the pointer is hidden below 0
  Cursor invisible_cursor = 0;
  std::unordered_map<int, Cursor> system_cursors;
  Cursor current_cursor = 0;  // the last one SetCursor chose

  // Newest last; see x11::ConnectionService.
  std::vector<std::unique_ptr<x11::ConnectionService>> services;

  bool DispatchReady() override;
  bool DispatchIdle() override;
  bool PrepareToWait() override;
  void MarkLost();
};

template <class T>
T* x11::FindService() {
  auto* c = Connection();
  if (!c || c->lost) return nullptr;
  for (auto& service : c->services) {
    if (auto* found = dynamic_cast<T*>(service.get())) return found;
  }
  return nullptr;
}

template <class T>
T* x11::UseService() {
  if (T* found = FindService<T>()) return found;
  auto* c = Connection();
  if (!c || c->lost) return nullptr;
  auto made = std::make_unique<T>(*c);
  T* service = made.get();
  c->services.push_back(std::move(made));
  return service;
}

}  // namespace vidmora::platform
