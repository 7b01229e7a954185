// What a host window and its controls need from the window system.
//
// This is the one boundary between the toolkit and the window system, the
// way a terminal's win.h is: the host and every control reach their window,
// its timers and nested loops, the clipboard and the keyboard's state only
// through a WindowPort, and include nothing of platform/ but its vocabulary
// (geometry.h, messages.h). The platform layer's window implements it
// (platform_window_port.h); tests implement it over an in-memory window
// (tests/toolkit/memory_window.h). Messages keep the Windows numbers of
// messages.h.
//
// Thread contract: a port belongs to the UI thread of its window. Send() may
// be called from any thread (it runs the procedure on the window's thread
// and waits); Post() may be called from any thread; everything else only on
// the window's thread.
#pragma once

#include <cairo.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui_thread.h"
#include "toolkit/core/geometry.h"
#include "toolkit/core/handles.h"

namespace vidmora::toolkit {

// The size limits a host answers to WM_GETMINMAXINFO.
struct MinMaxInfo {
    Size max_size;
    Point max_position;  // of the maximised window
    Size min_track_size;
};

// A popup window a port makes: top-level, owned by the port's window,
// borderless, above the others, with an alpha channel, taking double
// clicks; not shown yet.
struct PopupWindowOptions {
    Rect bounds;        // on the screen
    std::string title;  // GBK
};

class WindowPort {
public:
    // A window procedure: (message, wparam, lparam) → result.
    using Procedure = std::function<Word(unsigned, Word, Word)>;

    virtual ~WindowPort() = default;

    // A number that names the window for application handlers.
    virtual Word Id() const = 0;
    // Whether the window still exists.
    virtual bool IsWindow() const = 0;

    // Installs a new procedure and returns the one it replaces.
    virtual Procedure ReplaceProcedure(Procedure procedure) = 0;
    // Runs the window's procedure with a message and returns its result.
    virtual Word Send(unsigned message, Word wparam, Word lparam) = 0;
    // Queues a message for the window's procedure.
    virtual void Post(unsigned message, Word wparam, Word lparam) = 0;
    // Queues a task for the window's thread, in order with posted messages;
    // there it runs only while its owner lives (platform/ui_thread.h). A
    // task that never runs is freed with the queue.
    virtual void PostTask(const platform::Lifetime::Weak& owner, std::function<void()> task) = 0;
    virtual bool OnOwnThread() const = 0;
    // Runs a task on the window's thread, if its owner still lives there,
    // and waits for it; at once when called there. The task is freed whether
    // it runs or not (a window whose loop has ended drops it), so it may own
    // what it captures.
    virtual void RunOnOwnThread(const platform::Lifetime::Weak& owner, std::function<void()> task) = 0;
    // Runs what is pending in the event loop now, without waiting.
    virtual void ProcessPending() = 0;

    // Named word-sized properties of the window.
    virtual void SetProperty(const std::string& name, Word value) = 0;
    virtual Word GetProperty(const std::string& name) const = 0;
    virtual void RemoveProperty(const std::string& name) = 0;

    // Writes the host's size limits into the record WM_GETMINMAXINFO points to.
    virtual void AnswerMinMaxInfo(Word lparam, const MinMaxInfo& info) = 0;

    virtual Size ClientSize() const = 0;
    // The usable part of the screen (without panels).
    virtual RectF WorkArea() const = 0;

    // A timer: with a procedure it is called every period; without one the
    // window receives WM_TIMER with wparam = id. Setting an id again restarts it.
    virtual void SetTimer(Word id, int period_ms, std::function<void()> procedure) = 0;
    virtual void KillTimer(Word id) = 0;
    // A single call `delay_ms` from now on the window's loop, timed to the
    // millisecond (window timers above keep a 10 ms minimum): the frames of
    // an animation. Setting an id again replaces the call; ids share nothing
    // with SetTimer's.
    virtual void SetFrameTimer(Word id, int delay_ms, std::function<void()> call) = 0;
    virtual void KillFrameTimer(Word id) = 0;

    // Reads the clipboard's text (GBK; "" when it holds none) into `done`,
    // on the window's thread, unless `owner` has ended by then. The text may
    // come later, from the loop, while the owning program answers; keys
    // typed meanwhile reach the window after `done` ran.
    virtual void RequestClipboardText(const platform::Lifetime::Weak& owner,
                                      std::function<void(std::string gbk_text)> done) = 0;
    virtual void SetClipboardText(const std::string& gbk_text) = 0;
    // Whether the clipboard holds text now (for enabling "paste").
    virtual bool ClipboardHasText() = 0;
    // Whether a key or mouse button (a virtual-key code) is down now,
    // whichever window has the focus. Controls ask this only when the
    // events they received do not tell.
    virtual bool IsKeyDown(int virtual_key) const = 0;
    // The pointer's position on the screen.
    virtual Point CursorScreenPosition() const = 0;

    // Other windows, for controls that open windows of their own (the popup
    // menu) and find them again by the ids kept in window properties.
    // A new popup owned by this window, or nullptr when none could be made.
    virtual std::unique_ptr<WindowPort> CreatePopup(const PopupWindowOptions& options) = 0;
    // The window with that Id(), or nullptr when it is gone or has no port.
    virtual WindowPort* FindWindow(Word id) const = 0;
    // The window that owns this one, or nullptr.
    virtual WindowPort* Owner() const = 0;
    // The client area on the screen.
    virtual Rect ScreenRect() const = 0;
    // Destroys the window (its procedure gets WM_DESTROY); IsWindow() is
    // false from then on.
    virtual void Destroy() = 0;
    virtual void ShowWithoutActivating() = 0;
    // Makes the window the active one.
    virtual void Activate() = 0;
    // A nested loop: runs the window's event loop until done() holds.
    // Answers false when the loop was told to quit first.
    virtual bool RunLoopUntil(const std::function<bool()>& done) = 0;

    virtual void SetCapture() = 0;
    virtual void ReleaseCapture() = 0;
    // Asks for one WM_MOUSELEAVE when the pointer leaves the window.
    virtual void TrackMouseLeave() = 0;
    virtual void SetCursor(int system_cursor_id) = 0;
    // Gives the keyboard focus to the window.
    virtual void TakeFocus() = 0;

    // Window styles the host looks at and changes.
    virtual bool HasSizingBorder() const = 0;
    virtual bool HasMaximizeBox() const = 0;
    virtual bool HasMinimizeBox() const = 0;
    virtual void SetSizingBorder(bool on) = 0;
    virtual void SetMaximizeBox(bool on) = 0;
    virtual void SetMinimizeBox(bool on) = 0;
    virtual bool IsMaximized() const = 0;
    virtual bool IsMinimized() const = 0;
    virtual bool IsVisible() const = 0;
    virtual void Show(bool visible) = 0;
    virtual std::u16string Title() const = 0;

    // Layered windows carry per-pixel alpha and are updated whole.
    virtual bool IsLayered() const = 0;
    virtual void SetLayered(bool on) = 0;
    // Whether a compositor runs (needed for blur behind).
    virtual bool CompositionEnabled() const = 0;
    // A rounded window shape from (left, top) to (right, bottom), or none.
    virtual void SetRoundRegion(std::optional<RectF> rect, int ellipse) = 0;
    // Blur behind the rounded rectangle, or no blur.
    virtual void SetBlurBehind(std::optional<RectF> rect, int corner) = 0;

    // While WM_PAINT runs: the part of the window to paint again.
    virtual std::optional<RectF> PaintArea() const = 0;

    // Copies a rectangle of the image (window-sized ARGB32) to a window that
    // is not layered.
    virtual void PutImage(cairo_surface_t* image, const RectF& rect) = 0;
    // Shows a window-sized ARGB32 image with per-pixel alpha on a layered window.
    virtual void UpdateLayered(cairo_surface_t* image) = 0;

    // The host's one tooltip: shown for a rectangle of the window, or removed.
    virtual void SetTool(std::optional<RectF> rect, const std::u16string& text) = 0;

    // The input method for keys aimed at this window: an edit box switches it
    // off while a password or number box has the focus, and takes the
    // finished composition (GBK) when the window is told one is ready.
    // A window without an input method keeps these defaults.
    virtual void SetInputMethodEnabled(bool on) {}
    virtual std::string TakeCompositionResult() { return {}; }
    // The caret's foot in the client area, which the candidate window follows.
    virtual void SetInputMethodSpot(int x, int y) {}
};

}  // namespace vidmora::toolkit
