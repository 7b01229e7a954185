// Windows over X11: top-level windows (framed or borderless, owned, topmost,
// tool and pop-up kinds) and child windows, each with a replaceable window
// procedure that receives the window messages of platform/messages.h.
//
// Thread contract. A Window and all its methods belong to the UI thread (the
// thread that runs the EventLoop). Other threads reach a window only through
// its handle: `PostMessage` queues a message from any thread; `SendMessage`
// from another thread queues the message and blocks until the UI thread has
// run the procedure, then answers its result (0 when the window is gone or
// the loop ended before it could answer); from the UI thread it calls the
// procedure directly. Messages to a window destroyed in the meantime are
// dropped.
//
// Messages that come from the window system (create, size, move, paint, input,
// focus, activation, close) are sent to the procedure on the UI thread in the
// order of the X events behind them. Moving, resizing, showing or hiding a
// window from code sends WM_MOVE, WM_SIZE and WM_SHOWWINDOW at once, before the
// call returns, as the Windows calls do; the X server's later confirmation
// adds nothing. WM_PAINT is sent when no other work is pending, with the union
// of the invalid areas.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/geometry.h"
#include "platform/messages.h"

namespace vidmora::platform {

// The X window id as a number: stable for the window's life, and what a child
// process is given to draw into a window (`-wid`). 0 is no window.
using WindowHandle = std::uint64_t;

class Window;
using WindowProcedure = std::function<LResult(Window&, Message, WParam, LParam)>;
using TimerProcedure = std::function<void(Window&, std::uintptr_t timer_id)>;

enum class WindowKind {
  kNormal,   // an application window
  kDialog,   // a dialog (transient when it has an owner)
  kTool,     // a utility window: no taskbar entry
  kPopup,    // not managed by the window manager (menus, notices); never takes the focus by itself
  kTooltip,  // like kPopup, typed as a tooltip for compositors
};

// Window position codes as the forms layer numbers them.
enum class PositionCode : int {
  kNormal = 0,
  kCentred = 1,     // centred on the primary screen, restored first
  kMinimised = 2,
  kFillScreen = 3,  // (0, 0) with the primary screen's size, over the taskbar
};

struct WindowOptions {
  Window* parent = nullptr;  // set: a child window inside parent's client area
  Window* owner = nullptr;   // top-level only: kept above its owner
  Rect bounds{0, 0, 100, 100};  // in the parent's client area, or on the screen
  std::string title;         // GBK
  WindowKind kind = WindowKind::kNormal;
  bool borderless = false;   // no window-manager frame (_MOTIF_WM_HINTS)
  bool topmost = false;
  bool visible = false;      // shown right after WM_CREATE
  bool double_clicks = false;  // a quick second press gives WM_xBUTTONDBLCLK
  bool argb_visual = false;  // 32-bit visual with alpha; an opaque visual when none exists
  bool disabled = false;
  int cursor = IDC_ARROW;    // the class cursor, by system cursor id
  std::uintptr_t background = 0x000000;  // 0xRRGGBB the server clears exposed areas to
  bool keep_background = false;  // the server leaves exposed areas alone (no flicker for painters)
  WindowProcedure procedure;  // empty: the default procedure
};

class Window {
 public:
  // Creates the window and sends WM_CREATE (lparam = &options), then WM_SIZE
  // and WM_MOVE. A procedure answering -1 to WM_CREATE fails the creation.
  // Answers nullptr with a reason when it fails.
  static std::unique_ptr<Window> Create(const WindowOptions& options, std::string* error = nullptr);
  // Destroys the window when it still exists: its procedure then gets
  // WM_DESTROY, so whatever the procedure refers to must outlive the window.
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Sends WM_DESTROY to this window and then its children (their X windows go
  // with it). The C++ object stays valid, no longer alive, until its owner
  // frees it. Safe from inside the window's own procedure.
  void Destroy();
  bool IsAlive() const;

  WindowHandle Handle() const;
  static Window* FromHandle(WindowHandle handle);
  Window* Parent() const;
  Window* Owner() const;
  Window* TopLevel();  // this window, or the top-level window that holds it
  WindowKind Kind() const;

  // --- the window procedure ---
  // Installs a procedure and answers the previous one, which the new one may
  // keep and call for the messages it does not handle.
  WindowProcedure SetProcedure(WindowProcedure procedure);
  WindowProcedure Procedure() const;
  // Calls the procedure now (SendMessage on the UI thread).
  LResult Send(Message message, WParam wparam = 0, LParam lparam = 0);

  // --- geometry ---
  Rect Bounds() const;        // in the parent's client area, or on the screen
  Size ClientSize() const;
  Rect ScreenRect() const;
  Point ClientToScreen(Point p) const;
  Point ScreenToClient(Point p) const;
  void Move(int x, int y);
  void Resize(int width, int height);
  void SetBounds(const Rect& bounds);
  void SetPosition(PositionCode code);
  PositionCode Position() const;
  // Full screen and maximised are states that a running window manager
  // keeps (EWMH _NET_WM_STATE), so that it lays panels and docks out of the
  // way and sends the new geometry back later as WM_SIZE. Without one the
  // window takes the geometry itself at once: the primary screen, or the
  // work area. Position() reads kFillScreen while either is on. Turning a
  // state off places nothing without a window manager: the caller does.
  void SetFullScreen(bool on);
  void SetMaximised(bool on);

  // --- state ---
  void Show();  // top-level windows of the normal kinds are activated too
  void ShowWithoutActivating();
  void Hide();
  bool IsVisible() const;  // shown, and every ancestor shown
  void Enable(bool enabled);  // a disabled window receives no mouse or key input
  bool IsEnabled() const;
  void BringToTop();
  void SendToBottom();
  void SetTopmost(bool topmost);
  bool IsTopmost() const;
  // Sends WM_SETTEXT; the default procedure stores the title and shows it.
  void SetTitle(std::string_view gbk);
  const std::string& Title() const;
  // Top-level only: asks to become the active window (with the focus).
  void Activate();

  // --- painting ---
  void Invalidate();
  void Invalidate(const Rect& area);
  // Sends WM_PAINT now when part of the window is invalid.
  void UpdateNow();
  // While WM_PAINT runs: the area to paint (also handed as lparam, a Rect*).
  std::optional<Rect> PaintArea() const;
  // Copies `area` of an image surface (any cairo surface) to the window at
  // `to` in client coordinates. Painters call it from WM_PAINT or at once.
  void Present(cairo_surface_t* image, const Rect& area, Point to);

  // --- window properties by name ---
  void SetProperty(std::string_view name, std::intptr_t value);
  std::optional<std::intptr_t> Property(std::string_view name) const;
  bool RemoveProperty(std::string_view name);

  // --- timers (per window and id) ---
  // Starts or restarts timer `id`; every `period_ms` the window gets WM_TIMER
  // (wparam = id), or `procedure` is called instead when given. Periods
  // below 10 ms count as 10 ms, as on Windows.
  void SetTimer(std::uintptr_t id, unsigned period_ms, TimerProcedure procedure = nullptr);
  bool KillTimer(std::uintptr_t id);

  // --- input ---
  // Arms one WM_MOUSELEAVE for when the pointer leaves the window (into
  // another window, a child window included). Posted at once when the pointer
  // is not over the window now. Not reported while the window holds the
  // capture; checked again when the capture ends.
  void TrackMouseLeave();
  bool MouseLeaveTracked() const;
  void SetClassCursor(int system_cursor_id);
  int ClassCursor() const;
  void SetDoubleClicks(bool enabled);

  struct Impl;
  Impl& impl() { return *impl_; }
  const Impl& impl() const { return *impl_; }

 private:
  explicit Window(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The procedure behind every window: WM_CLOSE destroys the window,
// WM_SETTEXT stores the title, WM_NCHITTEST answers HTCLIENT, WM_SETCURSOR
// asks the parent first and then shows the class cursor (or a sizing cursor
// over a border code), WM_SYSCOMMAND minimises, restores, closes; the
// rest answer 0.
LResult DefaultWindowProcedure(Window& window, Message message, WParam wparam, LParam lparam);

// --- any thread (see the contract above) ---
bool PostMessage(WindowHandle window, Message message, WParam wparam = 0, LParam lparam = 0);
LResult SendMessage(WindowHandle window, Message message, WParam wparam = 0, LParam lparam = 0);
// As SendMessage, for a worker that may be asked to stop while it waits: gives
// up (nullopt) once `stop` is requested before the answer came. The message
// may still be handled later; its answer is then dropped.
std::optional<LResult> SendMessage(WindowHandle window, Message message, WParam wparam,
                                   LParam lparam, std::stop_token stop);

}  // namespace vidmora::platform
