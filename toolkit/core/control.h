// The base of every windowless control, and the control tree.
//
// A control owns a surface of its own size that its class draws into; the
// host window (host_window.h) composes the surfaces of its tree, routes input
// and delivers every event through DispatchEvent: first the class's own
// HandleMessage, then the application's handler for that event number.
//
// Thread contract: a control belongs to the UI thread of its host window.
// SendEvent and Move may be called from another thread: they reach the host
// window by a synchronous message and run there. Everything else is for the
// window's thread only.
#pragma once

#include <cairo.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/ui_thread.h"
#include "toolkit/core/cairo_handles.h"
#include "toolkit/core/callback.h"
#include "toolkit/core/control_events.h"
#include "toolkit/core/geometry.h"
#include "toolkit/core/handles.h"
#include "toolkit/core/messages.h"

namespace vidmora::toolkit {

class WindowPort;
class HostWindow;

// Where a control goes: on a host's window (top level) or under a control.
class ParentRef {
public:
    ParentRef() = default;
    ParentRef(WindowPort* window) : window_(window) {}
    ParentRef(WindowPort& window) : window_(&window) {}
    ParentRef(ControlHandle control) : control_(control) {}
    WindowPort* window() const { return window_; }
    ControlHandle control() const { return control_; }

private:
    WindowPort* window_ = nullptr;
    ControlHandle control_ = 0;
};

// What a class draws with between BeginRepaint and EndRepaint.
struct PaintContext {
    WindowPort* window = nullptr;
    cairo_t* graphics = nullptr;  // the control's surface context
    RectF rect;                   // the repainted rectangle, surface coordinates
    bool present = false;
    HostWindow* host = nullptr;
    cairo_t* back_buffer = nullptr;
    cairo_surface_t* surface = nullptr;
};

// The record EvRelay carries: one event for one control.
struct EventRecord {
    unsigned event = 0;
    Word wparam = 0;
    Word lparam = 0;
};

// Handed with EvTransitionPaint: a class may draw a frame of its transition.
struct TransitionRecord {
    cairo_t* back_buffer = nullptr;
    cairo_t* scratch = nullptr;
    cairo_surface_t* scratch_surface = nullptr;
    cairo_surface_t* surface = nullptr;
    cairo_surface_t* snapshot = nullptr;
    RectF bounds;
    float clip_left = 0;
    float clip_top = 0;
};

// How a control is made: shown or not, focusable or not, its cursor and the
// transition that shows each new look.
struct CreateOptions {
    Visibility visibility = Visibility::kShown;
    Focusability focusability = Focusability::kFocusable;
    int cursor = 0;  // a system cursor id (platform::IDC_...), 0 = the host's default
    int transition_interval = 0;
    int transition_frames = 0;
    TransitionStyle transition_style = TransitionStyle::kCrossFade;
};

class Control {
public:
    Control();
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // The 38 shared operations, in their table order.
    ControlHandle Create(ParentRef parent, const RectF& bounds, ControlKind kind,
                         const CreateOptions& options = {});
    // The handle while the control is created, 0 before Create and after Destroy.
    ControlHandle CreatedHandle() const { return self_; }
    WindowPort* GetHostWindow() const { return window_; }
    ControlHandle GetParent() const { return parent_; }
    void SetParent(ParentRef parent);
    void Destroy();
    RectF Bounds(std::optional<RectF> set = std::nullopt);
    bool Visible(std::optional<bool> set = std::nullopt);
    bool Disabled(std::optional<bool> set = std::nullopt);
    bool Focusable(std::optional<bool> set = std::nullopt);
    bool IsFocused();
    Word Paint();
    void Invalidate();
    void Move(std::optional<int> left, std::optional<int> top = std::nullopt,
              std::optional<int> width = std::nullopt, std::optional<int> height = std::nullopt,
              Redraw redraw = Redraw::kNow);
    std::u16string TipText(std::optional<std::u16string> set = std::nullopt, bool apply = false);
    void ShowTip(const std::u16string& text);
    // The application's handler for an event number: a window message
    // number (WM_LBUTTONDOWN, WM_KEYUP, ...: the Windows numbers, which the
    // platform layer translates X events into) or a toolkit event (Ev...,
    // messages.h). It runs after the control's own handling of the event.
    void SetEventHandler(unsigned event, Callback handler);
    // The handle of the control's slot: the same for the object's whole life,
    // created or not (a control can be created again in its slot).
    ControlHandle SlotHandle() const { return slot_; }
    int Alpha(std::optional<int> set = std::nullopt, Redraw redraw = Redraw::kNow);
    int SetTransition(std::optional<int> frames, std::optional<int> interval = std::nullopt);
    int TransitionInterval(std::optional<int> set = std::nullopt);
    int TransitionFrame() const { return transition_frame_; }
    TransitionStyle TransitionEffect(std::optional<TransitionStyle> set = std::nullopt);
    Word SendEvent(unsigned event, Word wparam = 0, Word lparam = 0);
    bool PostEvent(unsigned event, Word wparam = 0, Word lparam = 0);
    int Cursor(std::optional<int> set = std::nullopt);
    std::u16string Tag(std::optional<std::u16string> set = std::nullopt);
    int Left(std::optional<int> set = std::nullopt);
    int Top(std::optional<int> set = std::nullopt);
    int Width(std::optional<int> set = std::nullopt);
    int Height(std::optional<int> set = std::nullopt);
    void ZOrder(ZPosition position = ZPosition::kTop, Redraw redraw = Redraw::kNow);
    void Unlink();
    void LockRedraw() { redraw_enabled_ = false; }
    void UnlockRedraw() { redraw_enabled_ = true; }
    void TransitionTick();
    virtual void OnPaintBegin(PaintContext& context) {}
    virtual void OnPaintEnd(PaintContext& context) {}

    // The one numbered entry point of a control (DispatchEvent calls it):
    // decodes the event once and calls the typed handler below; -1 means
    // "not handled". Classes override the typed handlers, not this.
    virtual Word HandleMessage(ControlHandle self, unsigned event, Word wparam, Word lparam);

    // The repaint cycle: BeginRepaint, draw into context.graphics within
    // context.rect, EndRepaint. BeginRepaint returns false when there is
    // nothing to draw on (no host).
    bool BeginRepaint(PaintContext& context, std::optional<RectF> rect = std::nullopt,
                      bool present = true);
    void EndRepaint(PaintContext& context);
    // The whole cycle around OnPaint: answers whether anything was drawn.
    bool Repaint(std::optional<RectF> rect = std::nullopt);

    // Read-only access for the host and for classes.
    ControlKind kind() const { return kind_; }
    bool visible() const { return visible_; }
    bool disabled() const { return disabled_; }
    bool focusable() const { return focusable_; }
    bool redraw_enabled() const { return redraw_enabled_; }
    int alpha() const { return alpha_; }
    int cursor() const { return cursor_; }
    const RectF& bounds() const { return bounds_; }
    const RectF& previous_bounds() const { return previous_bounds_; }
    HostWindow* host() const { return host_; }
    ControlHandle first_child() const { return first_child_; }
    ControlHandle last_child() const { return last_child_; }
    ControlHandle previous_sibling() const { return previous_; }
    ControlHandle next_sibling() const { return next_; }
    cairo_surface_t* surface() const { return surface_.get(); }
    cairo_t* graphics() const { return graphics_.get(); }
    cairo_surface_t* snapshot() const { return snapshot_.get(); }
    int transition_frames() const { return transition_frames_; }
    // Whether the host draws this control through its transition.
    bool InTransition() const {
        return transition_interval_ != 0 && transition_frames_ != 0 &&
               transition_frame_ != transition_frames_;
    }

protected:
    // Typed handlers, one per event. Each answers whether it handled the
    // event; an unhandled event answers -1 to whoever sent it.
    virtual bool OnCreated() { return false; }
    virtual bool OnDestroyed() { return false; }
    // The control must draw its look again (after creation, a new size, Paint()).
    // The usual answer is Repaint(), which calls OnPaint.
    virtual bool OnPaintRequested() { return false; }
    // Draws into context.graphics within context.rect.
    virtual void OnPaint(PaintContext& context) {}
    virtual bool OnMouseDown(const MouseEvent& e) { return false; }
    virtual bool OnMouseUp(const MouseEvent& e) { return false; }
    virtual bool OnMouseMove(const MouseEvent& e) { return false; }
    // A double click arrives as a left press; a class that does not tell
    // them apart sees a press.
    virtual bool OnDoubleClick(const MouseEvent& e) { return OnMouseDown(e); }
    virtual bool OnRightDown(const MouseEvent& e) { return false; }
    virtual bool OnRightUp(const MouseEvent& e) { return false; }
    virtual bool OnWheel(const WheelEvent& e) { return false; }
    virtual bool OnMouseEnter(const CrossingEvent& e) { return false; }
    virtual bool OnMouseLeave(const CrossingEvent& e) { return false; }
    virtual bool OnKey(const KeyEvent& e) { return false; }
    virtual bool OnFocus(const FocusEvent& e) { return false; }
    virtual bool OnClick() { return false; }
    virtual bool OnSizeChanged(const SizeEvent& e) { return false; }
    virtual bool OnShown() { return false; }
    virtual bool OnHidden() { return false; }
    virtual bool OnMoved() { return false; }
    virtual bool OnAlphaChanged(int alpha) { return false; }
    virtual bool OnFullRedraw() { return false; }
    virtual bool OnTimer(Word id) { return false; }
    virtual bool OnTransitionStart() { return false; }
    virtual bool OnTransitionEnd() { return false; }
    // Draws a frame of the control's transition itself; false leaves it to the host.
    virtual bool OnTransitionPaint(const TransitionRecord& record) { return false; }
    // Whether a left press on the control is captured by it even though it
    // does not take the focus (buttons do).
    virtual bool TakesPress() const { return false; }
    // Whether the control draws its own disabled look (else the host halves its alpha).
    virtual bool DrawsDisabledLook() const { return false; }
    // The control's own answer to "am I focused", or nullopt to let the host answer.
    virtual std::optional<bool> FocusAnswer() const { return std::nullopt; }
    // Events without a typed form (for instance EvGroupSelect): -1 = not handled.
    virtual Word OnOtherEvent(unsigned event, Word wparam, Word lparam) { return -1; }
    // A token that ends when the control is destroyed (or destroyed and made
    // again in its slot): for answers that come later, from the loop.
    platform::Lifetime::Weak LifetimeToken() const { return lifetime_.Token(); }

private:
    friend class HostWindow;

    struct HandlerEntry {
        unsigned event;
        Callback handler;
    };

    void MakeSurface();
    void OffsetDescendants(float dx, float dy);
    void StopTransition();
    void ClearFields();
    ControlHandle TransitionTimerId() const { return slot_ + 1; }
    friend Word DispatchEvent(ControlHandle control, unsigned event, Word wparam, Word lparam);

    const ControlHandle slot_;
    // Events posted to the control and moves from other threads run only
    // while it lives; Destroy renews it, so they do not reach a control
    // created again in the same slot either.
    platform::Lifetime lifetime_;
    // Base fields, in their order.
    WindowPort* window_ = nullptr;
    ControlHandle self_ = 0;
    ControlHandle parent_ = 0;
    bool visible_ = false;
    bool disabled_ = false;
    bool focusable_ = true;
    bool redraw_enabled_ = true;
    int cursor_ = 0;
    std::vector<HandlerEntry> handlers_;
    RectF bounds_;
    std::u16string tip_text_;
    std::u16string tag_;
    ControlKind kind_ = ControlKind::kNone;
    ControlHandle first_child_ = 0;
    ControlHandle last_child_ = 0;
    ControlHandle previous_ = 0;
    ControlHandle next_ = 0;
    int transition_frame_ = 0;
    SurfacePtr surface_;
    ContextPtr graphics_;
    HostWindow* host_ = nullptr;
    int alpha_ = 255;
    SurfacePtr snapshot_;
    int transition_interval_ = 0;
    RectF previous_bounds_;
    int transition_frames_ = 0;
    TransitionStyle transition_style_ = TransitionStyle::kCrossFade;
    bool present_ = false;  // the present flag of the repaint in progress
};

// The only way an event reaches a control: the class's HandleMessage, then
// the first matching application handler. Handle 0 yields 0.
Word DispatchEvent(ControlHandle control, unsigned event, Word wparam = 0, Word lparam = 0);

// The deepest visible, enabled control of a host that contains the point.
ControlHandle HitTest(const HostWindow& host, float x, float y);

// A new surface context with the drawing settings every surface uses.
ContextPtr MakeSurfaceContext(cairo_surface_t* surface);

}  // namespace vidmora::toolkit
