/*
 * Implements the windowless control base and its tree. Controls name one another only by handles,
 * which `handles::FindControl` resolves on each use, so parent, child and sibling links hold no
 * pointers. A control does nothing until `Create` sets `self_`; after that it joins either a
 * host's top-level list or a parent's child list. Drawing runs `BeginRepaint`, then the class's
 * `OnPaint`, then `EndRepaint`. `EndRepaint` either asks the host to redraw or starts a timer
 * whose ticks make the host compose each transition frame. `DispatchEvent` delivers every event,
 * first to the class and then to one application handler.
 */
#include "toolkit/core/control.h"

#include <algorithm>
#include <functional>
#include <cmath>

#include "toolkit/core/drawing.h"
#include "toolkit/core/host_window.h"
#include "toolkit/core/rect_packing.h"
#include "toolkit/core/window_port.h"

namespace vidmora::toolkit {
namespace {

// std::lround rounds halves away from zero: 2.5 gives 3, -2.5 gives -3.
int Round(float v) { return static_cast<int>(std::lround(v)); }

}  // namespace

// Surfaces and back buffers draw with the settings text is measured with,
// so that measured and drawn text agree.
ContextPtr MakeSurfaceContext(cairo_surface_t* surface) { return MakeGraphics(surface); }

// The slot is registered for the object's whole life; `self_` stays 0 until Create.
Control::Control() : slot_(handles::Register(this)) {}

Control::~Control() {
    // Destroy runs while the slot is still registered. When it is reached from here, virtual calls
    // resolve to Control's own handlers, because the derived part is already gone.
    Destroy();
    handles::Unregister(slot_);
}

ControlHandle Control::Create(ParentRef parent, const RectF& bounds, ControlKind kind,
                              const CreateOptions& options) {
    // Creating a control that is already created returns its handle and changes nothing.
    if (self_ == slot_) return slot_;

    window_ = parent.window();
    self_ = slot_;
    bounds_ = bounds;
    previous_bounds_ = bounds;
    cursor_ = options.cursor;
    tip_text_.clear();
    parent_ = 0;
    alpha_ = 255;
    kind_ = kind;
    visible_ = options.visibility == Visibility::kShown;
    focusable_ = options.focusability == Focusability::kFocusable;
    disabled_ = false;
    redraw_enabled_ = true;
    previous_ = next_ = 0;

    // A host's window as parent makes the control top level. Otherwise the parent must be a
    // created control whose host is still the host registered for its window. If not, for instance
    // when the parent was destroyed and its `self_` is 0, every field is cleared and 0 is
    // returned.
    if (HostWindow* host = HostWindow::FromWindow(parent.window())) {
        host_ = host;
        host->AppendTopLevel(*this);
    } else {
        Control* p = handles::FindControl(parent.control());
        HostWindow* registered = p ? HostWindow::FromWindow(p->window_) : nullptr;
        if (!p || p->self_ == 0 || !p->host_ || p->host_ != registered) {
            ClearFields();
            return 0;
        }
        window_ = p->window_;
        host_ = p->host_;
        // SetParent returns early without `host_`, so `host_` is set just before. Because
        // `parent_` was reset to 0, the new parent always counts as a change.
        SetParent(parent.control());
    }

    // The surface size comes from `bounds_` and `kind_`, so both must be set before this.
    MakeSurface();
    transition_interval_ = options.transition_interval;
    transition_frames_ = options.transition_frames;
    transition_style_ = options.transition_style;
    transition_frame_ = 0;

    // Both events carry the new surface and its context, so the class can draw its first look
    // during creation.
    SendEvent(platform::WM_CREATE, reinterpret_cast<Word>(surface_.get()),
              reinterpret_cast<Word>(graphics_.get()));
    SendEvent(platform::WM_PAINT, reinterpret_cast<Word>(surface_.get()),
              reinterpret_cast<Word>(graphics_.get()));
    return self_;
}

void Control::MakeSurface() {
    graphics_.reset();
    // A surfaceless control still gets a 1x1 surface, so `graphics_` always has something to draw
    // on.
    if (kind_ == ControlKind::kSurfaceless)
        surface_ = MakeArgbSurface(1, 1);
    else
        surface_ = MakeArgbSurface(Round(bounds_.width), Round(bounds_.height));
    graphics_ = MakeSurfaceContext(surface_.get());
}

// Unlinks the control from its current list, then appends it as the last child of the new parent.
// A handle that does not resolve makes the control top level on its host.
void Control::SetParent(ParentRef parent) {
    if (self_ == 0 || !host_) return;
    ControlHandle new_parent = parent.control();
    if (new_parent == parent_) return;
    Unlink();
    parent_ = new_parent;
    if (Control* p = handles::FindControl(new_parent)) {
        previous_ = p->last_child_;
        if (Control* last = handles::FindControl(p->last_child_)) last->next_ = self_;
        if (p->first_child_ == 0) p->first_child_ = self_;
        p->last_child_ = self_;
    } else {
        parent_ = 0;
        host_->AppendTopLevel(*this);
    }
    Invalidate();
}

void Control::Destroy() {
    if (self_ == 0 || !host_) return;
    // Hiding and invalidating come first, while `bounds_` is still valid for the redraw request.
    visible_ = false;
    Invalidate();

    // Children before parents, in sibling order.
    for (ControlHandle c = first_child_; c != 0;) {
        Control* child = handles::FindControl(c);
        if (!child) break;
        // The next sibling is read before the child is destroyed, because the child's Unlink
        // zeroes its `next_`.
        ControlHandle next = child->next_;
        child->Destroy();
        c = next;
    }

    // A direct call, not DispatchEvent, so no application handler receives WM_DESTROY.
    HandleMessage(self_, platform::WM_DESTROY, 0, 0);
    if (window_) window_->KillTimer(TransitionTimerId());
    host_->ClearReferencesTo(self_);
    Unlink();
    tip_text_.clear();
    tag_.clear();
    graphics_.reset();
    surface_.reset();
    snapshot_.reset();
    handlers_.clear();
    ClearFields();
    // Renewing the lifetime drops queued posts and moves meant for this incarnation. A control
    // created again in the slot never receives them.
    lifetime_.Renew();
}

// Returns every field to the "not created" state (`self_` 0) that the other methods test for.
// Create sets visibility, alpha and the other flags again.
void Control::ClearFields() {
    window_ = nullptr;
    self_ = 0;
    parent_ = 0;
    visible_ = disabled_ = focusable_ = redraw_enabled_ = false;
    cursor_ = 0;
    handlers_.clear();
    bounds_ = {};
    tip_text_.clear();
    tag_.clear();
    kind_ = ControlKind::kNone;
    first_child_ = last_child_ = previous_ = next_ = 0;
    transition_frame_ = 0;
    graphics_.reset();
    surface_.reset();
    host_ = nullptr;
    alpha_ = 0;
    snapshot_.reset();
    transition_interval_ = 0;
    previous_bounds_ = {};
    transition_frames_ = 0;
    transition_style_ = TransitionStyle::kCrossFade;
    present_ = false;
}

// Each coordinate is rounded to an int before Move, so {1.6, 2, 10.4, 5} is applied as {2, 2, 10,
// 5}.
RectF Control::Bounds(std::optional<RectF> set) {
    if (set) Move(Round(set->left), Round(set->top), Round(set->width), Round(set->height));
    return bounds_;
}

bool Control::Visible(std::optional<bool> set) {
    if (set && *set != visible_) {
        visible_ = *set;
        SendEvent(visible_ ? EvShown : EvHidden, 0, 0);
        Invalidate();
    }
    return visible_;
}

bool Control::Disabled(std::optional<bool> set) {
    if (set && *set != disabled_) {
        disabled_ = *set;
        // DropFocus reports whether this control held the focus, and only then is focus loss
        // posted. The mouse-leave event is posted on every change.
        if (host_ && host_->input().DropFocus(self_)) PostEvent(EvFocusLost, 0, 0);
        PostEvent(EvMouseLeave, 0, 0);
        Invalidate();
    }
    return disabled_;
}

bool Control::Focusable(std::optional<bool> set) {
    if (set) focusable_ = *set;
    return focusable_;
}

bool Control::IsFocused() {
    // The class answers through FocusAnswer: 1 means focused, 0 not focused, -1 leaves the answer
    // to the host. A control that is not created gets 0 from SendEvent and so reads as not
    // focused.
    Word answer = SendEvent(EvFocusQuery, 0, 0);
    if (answer != -1) return answer == 1;
    return host_ && self_ != 0 && host_->input().focused() == self_;
}

Word Control::Paint() { return SendEvent(platform::WM_PAINT, 0, 0); }

void Control::Invalidate() {
    if (!window_ || self_ == 0) return;
    // Posted, not sent: the bounds are redrawn later, from the window's queue.
    window_->Post(EvRedrawRequest, RedrawQueue::kNow, PackRect(bounds_));
}

// Child bounds are in window coordinates, so the whole subtree shifts by the parent's delta. A
// parent moved from left 10 to 25 moves every descendant 15 to the right.
void Control::OffsetDescendants(float dx, float dy) {
    for (ControlHandle c = first_child_; c != 0;) {
        Control* child = handles::FindControl(c);
        if (!child) break;
        child->bounds_.left += dx;
        child->bounds_.top += dy;
        child->OffsetDescendants(dx, dy);
        c = child->next_;
    }
}

void Control::Move(std::optional<int> left, std::optional<int> top, std::optional<int> width,
                   std::optional<int> height, Redraw redraw) {
    if (self_ == 0) return;
    if (window_ && !window_->OnOwnThread()) {
        // The tree belongs to the window's thread: move there, and wait.
        window_->RunOnOwnThread(lifetime_.Token(), [=, this] { Move(left, top, width, height, redraw); });
        return;
    }
    // An omitted value keeps the current one, rounded. For example, Move(5) on {2.4, 3, 100, 50}
    // gives {5, 3, 100, 50}.
    RectF now{static_cast<float>(left.value_or(Round(bounds_.left))),
              static_cast<float>(top.value_or(Round(bounds_.top))),
              static_cast<float>(width.value_or(Round(bounds_.width))),
              static_cast<float>(height.value_or(Round(bounds_.height)))};
    if (now == bounds_) return;

    previous_bounds_ = bounds_;
    bounds_ = now;
    // The delta uses `previous_bounds_`, which was set just above.
    OffsetDescendants(now.left - previous_bounds_.left, now.top - previous_bounds_.top);

    bool resized = now.width != previous_bounds_.width || now.height != previous_bounds_.height;
    // A new surface starts empty, so the size event and WM_PAINT follow to let the class draw
    // again. Surfaceless controls keep their 1x1 surface.
    if (resized && kind_ != ControlKind::kSurfaceless) {
        MakeSurface();
        SendEvent(EvSizeChanged, Round(now.width), Round(now.height));
        SendEvent(platform::WM_PAINT, Round(now.width), Round(now.height));
    }

    // The host refuses while its composition is suspended. We run on the
    // host's own thread (see above), where the suspension cannot end while we
    // wait, so we do not: whatever suspended the host recomposes the whole
    // window when it resumes, and the new bounds are drawn then.
    if (!window_ || !window_->IsWindow()) return;
    // The host is asked to redraw only for a visible control moved with `Redraw::kNow`. Any answer
    // other than 1 counts as a refusal.
    Word redraw_flag = (redraw == Redraw::kNow && visible_) ? 1 : 0;
    if (window_->Send(EvMoved, static_cast<Word>(self_), redraw_flag) != 1) {
        // Refused: the control still learns that it moved.
        DispatchEvent(self_, EvMoved, 0, 0);
    }
}

std::u16string Control::TipText(std::optional<std::u16string> set, bool apply) {
    if (set) {
        tip_text_ = *set;
        // With `apply`, the new text is also handed to the host's tip right away.
        if (apply) ShowTip(tip_text_);
    }
    return tip_text_;
}

void Control::ShowTip(const std::u16string& text) {
    if (host_ && self_ != 0) host_->input().SetTip(self_, text);
}

// There is one handler per event number: a second registration replaces the callable in place and
// keeps its position in the list.
void Control::SetEventHandler(unsigned event, Callback handler) {
    for (HandlerEntry& e : handlers_) {
        if (e.event == event) {
            e.handler = std::move(handler);
            return;
        }
    }
    handlers_.push_back({event, std::move(handler)});
}

int Control::Alpha(std::optional<int> set, Redraw redraw) {
    if (set) {
        // For example, 300 becomes 255 and -5 becomes 0. The event is sent even when the value is
        // unchanged.
        alpha_ = std::clamp(*set, 0, 255);
        SendEvent(EvAlphaChanged, 0, alpha_);
        if (redraw == Redraw::kNow) Invalidate();
    }
    return alpha_;
}

// Each omitted value keeps its current setting; the frame count is returned either way.
int Control::SetTransition(std::optional<int> frames, std::optional<int> interval) {
    if (frames) transition_frames_ = *frames;
    if (interval) transition_interval_ = *interval;
    return transition_frames_;
}

int Control::TransitionInterval(std::optional<int> set) {
    if (set) transition_interval_ = *set;
    return transition_interval_;
}

TransitionStyle Control::TransitionEffect(std::optional<TransitionStyle> set) {
    if (set) transition_style_ = *set;
    return transition_style_;
}

Word Control::SendEvent(unsigned event, Word wparam, Word lparam) {
    if (!window_ || self_ == 0) return 0;
    EventRecord record{event, wparam, lparam};
    // The record lives on this stack frame, which works only because Send is synchronous. A
    // control that is not created returns 0.
    return window_->Send(EvRelay, static_cast<Word>(self_), reinterpret_cast<Word>(&record));
}

// true means queued, not handled. `window_` is read again when the closure runs, not captured.
bool Control::PostEvent(unsigned event, Word wparam, Word lparam) {
    if (!window_ || self_ == 0) return false;
    // The closure owns the record, so it is freed whether it is delivered or
    // dropped with the queue; it runs only while the control lives.
    window_->PostTask(lifetime_.Token(), [this, record = EventRecord{event, wparam, lparam}]() mutable {
        if (window_) window_->Send(EvRelay, static_cast<Word>(self_), reinterpret_cast<Word>(&record));
    });
    return true;
}

int Control::Cursor(std::optional<int> set) {
    if (set) cursor_ = *set;
    return cursor_;
}

std::u16string Control::Tag(std::optional<std::u16string> set) {
    if (set) tag_ = *set;
    return tag_;
}

int Control::Left(std::optional<int> set) {
    // Moves only when the value differs from the rounded current one; the other coordinates stay
    // as they are.
    if (set && *set != Round(bounds_.left)) Move(*set, std::nullopt);
    return Round(bounds_.left);
}

int Control::Top(std::optional<int> set) {
    if (set && *set != Round(bounds_.top)) Move(std::nullopt, *set);
    return Round(bounds_.top);
}

int Control::Width(std::optional<int> set) {
    if (set && *set != Round(bounds_.width)) Move(std::nullopt, std::nullopt, *set);
    return Round(bounds_.width);
}

int Control::Height(std::optional<int> set) {
    if (set && *set != Round(bounds_.height))
        Move(std::nullopt, std::nullopt, std::nullopt, *set);
    return Round(bounds_.height);
}

// HitTest walks lists from their last entry, so kTop (the end of the list) is hit first and
// kBottom (the front) is hit last.
void Control::ZOrder(ZPosition position, Redraw redraw) {
    if (self_ == 0 || !host_) return;
    Unlink();
    Control* p = handles::FindControl(parent_);
    // References to either the parent's or the host's list ends, so one code path edits both kinds
    // of list.
    ControlHandle& first = p ? p->first_child_ : host_->first_control_slot();
    ControlHandle& last = p ? p->last_child_ : host_->last_control_slot();
    if (position == ZPosition::kBottom) {
        next_ = first;
        if (Control* f = handles::FindControl(first)) f->previous_ = self_;
        first = self_;
        if (last == 0) last = self_;
    } else {
        previous_ = last;
        if (Control* l = handles::FindControl(last)) l->next_ = self_;
        last = self_;
        if (first == 0) first = self_;
    }
    if (redraw == Redraw::kNow) Invalidate();
}

void Control::Unlink() {
    if (self_ == 0 || !host_) return;
    Control* p = handles::FindControl(parent_);
    ControlHandle& first = p ? p->first_child_ : host_->first_control_slot();
    ControlHandle& last = p ? p->last_child_ : host_->last_control_slot();
    // Without a previous sibling the control can only be first. The head is changed only if it
    // really is this control, so an unlinked control leaves the list alone.
    if (Control* prev = handles::FindControl(previous_))
        prev->next_ = next_;
    else if (first == self_)
        first = next_;
    if (Control* next = handles::FindControl(next_))
        next->previous_ = previous_;
    else if (last == self_)
        last = previous_;
    previous_ = next_ = 0;
}

void Control::StopTransition() {
    if (window_) window_->KillTimer(TransitionTimerId());
    // Setting the frame to the frame count makes InTransition false.
    transition_frame_ = transition_frames_;
}

// Each tick advances one frame and recomposes the control's bounds. With 4 frames, the fourth tick
// kills the timer, drops the snapshot and resets the frame to 0.
void Control::TransitionTick() {
    if (self_ == 0 || !host_) return;
    ++transition_frame_;
    host_->compositor().ComposeRect(bounds_, Redraw::kNow);
    if (transition_frame_ >= transition_frames_) {
        if (window_) window_->KillTimer(TransitionTimerId());
        snapshot_.reset();
        transition_frame_ = 0;
        DispatchEvent(self_, EvTransitionEnd, 0, 0);
    }
}

bool Control::BeginRepaint(PaintContext& context, std::optional<RectF> rect, bool present) {
    // The context is filled in before the checks, so a caller sees its fields even when false is
    // returned.
    context.rect = rect.value_or(RectF{0, 0, bounds_.width, bounds_.height});
    context.window = window_;
    context.graphics = graphics_.get();
    context.present = present;
    context.host = host_;
    context.back_buffer = host_ ? host_->compositor().back_buffer_graphics() : nullptr;
    context.surface = surface_.get();
    if (!window_ || !host_ || !graphics_) return false;

    present_ = present;
    if (present) {
        snapshot_.reset();
        // Before the new drawing, any running transition is ended and the current look is composed
        // and copied into `snapshot_`. SOURCE copies the pixels, alpha included. This happens only
        // while the host is not suspended and both frames and interval are nonzero.
        if (!host_->compositor().suspended() && transition_frames_ != 0 && transition_interval_ != 0) {
            StopTransition();
            host_->compositor().ComposeRect(bounds_, Redraw::kNow);
            int w = cairo_image_surface_get_width(surface_.get());
            int h = cairo_image_surface_get_height(surface_.get());
            snapshot_ = MakeArgbSurface(w, h);
            ContextPtr cr(cairo_create(snapshot_.get()));
            cairo_set_source_surface(cr.get(), surface_.get(), 0, 0);
            cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
            cairo_paint(cr.get());
        }
        // The saver restores the operator after the CLEAR fill, which leaves the repainted
        // rectangle transparent for the class.
        CairoStateSaver saver(graphics_.get());
        cairo_set_operator(graphics_.get(), CAIRO_OPERATOR_CLEAR);
        cairo_rectangle(graphics_.get(), context.rect.left, context.rect.top, context.rect.width,
                        context.rect.height);
        cairo_fill(graphics_.get());
    }
    OnPaintBegin(context);
    return true;
}

void Control::EndRepaint(PaintContext& context) {
    OnPaintEnd(context);
    // `present_` was recorded by BeginRepaint for this repaint.
    if (!present_ || !redraw_enabled_ || !visible_ || !window_ || self_ == 0) return;
    // Flushing completes pending drawing before the host reads the surface.
    cairo_surface_flush(surface_.get());
    if (transition_interval_ == 0 || transition_frames_ == 0) {
        window_->Send(EvRedrawRequest, RedrawQueue::kAppend, PackRect(bounds_));
        return;
    }
    transition_frame_ = 0;
    DispatchEvent(self_, EvTransitionStart, 0, 0);
    ControlHandle slot = slot_;
    // The timer captures the slot handle and looks the control up on each tick, so it holds no
    // pointer to the control.
    window_->SetTimer(TransitionTimerId(), transition_interval_, [slot] {
        if (Control* c = handles::FindControl(slot)) c->TransitionTick();
    });
}

bool Control::Repaint(std::optional<RectF> rect) {
    PaintContext context;
    // When BeginRepaint fails, OnPaint and EndRepaint are both skipped.
    if (!BeginRepaint(context, rect)) return false;
    OnPaint(context);
    EndRepaint(context);
    return true;
}

namespace {

// A handled event answers 0, an unhandled one -1.
Word Answer(bool handled) { return handled ? 0 : -1; }

// Merges the lambdas into one visitor for std::visit.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Spelled out for compilers without deduction from aggregate initialisers.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

Word Control::HandleMessage(ControlHandle self, unsigned event, Word wparam, Word lparam) {
    // Paint and the host's questions are answered from the class's state.
    switch (event) {
    // Paint and the host's queries are answered before decoding. A transition paint with a null
    // record answers -1.
    case platform::WM_PAINT:
        return Answer(OnPaintRequested());
    case EvTransitionPaint:
        return lparam && OnTransitionPaint(*reinterpret_cast<const TransitionRecord*>(lparam)) ? 1 : -1;
    case EvPressQuery:
        return Answer(TakesPress());
    case EvDisabledLookQuery:
        return Answer(DrawsDisabledLook());
    case EvFocusQuery: {
        std::optional<bool> answer = FocusAnswer();
        return answer ? (*answer ? 1 : 0) : -1;
    }
    default:
        break;
    }
    // Decoding gets the keyboard-focus handle, which is 0 without a host. An undecoded event
    // (monostate) goes to OnOtherEvent.
    DecodedEvent decoded =
        DecodeEvent(event, wparam, lparam, self, host_ ? host_->input().keyboard_focus() : 0);
    return std::visit(
        Overloaded{
            [&](std::monostate) { return OnOtherEvent(event, wparam, lparam); },
            [&](const MouseDown& e) { return Answer(OnMouseDown(e.event)); },
            [&](const MouseUp& e) { return Answer(OnMouseUp(e.event)); },
            [&](const MouseMove& e) { return Answer(OnMouseMove(e.event)); },
            [&](const DoubleClick& e) { return Answer(OnDoubleClick(e.event)); },
            [&](const RightDown& e) { return Answer(OnRightDown(e.event)); },
            [&](const RightUp& e) { return Answer(OnRightUp(e.event)); },
            [&](const WheelEvent& e) { return Answer(OnWheel(e)); },
            [&](const MouseEnter& e) { return Answer(OnMouseEnter(e.event)); },
            [&](const MouseLeave& e) { return Answer(OnMouseLeave(e.event)); },
            [&](const KeyEvent& e) { return Answer(OnKey(e)); },
            [&](const FocusEvent& e) { return Answer(OnFocus(e)); },
            [&](const SizeChanged& e) { return Answer(OnSizeChanged(e.event)); },
            [&](const AlphaChanged& e) { return Answer(OnAlphaChanged(e.alpha)); },
            [&](const TimerTick& e) { return Answer(OnTimer(e.id)); },
            [&](SimpleEvent e) {
                switch (e) {
                case SimpleEvent::kCreated: return Answer(OnCreated());
                case SimpleEvent::kDestroyed: return Answer(OnDestroyed());
                case SimpleEvent::kClick: return Answer(OnClick());
                case SimpleEvent::kShown: return Answer(OnShown());
                case SimpleEvent::kHidden: return Answer(OnHidden());
                case SimpleEvent::kMoved: return Answer(OnMoved());
                case SimpleEvent::kFullRedraw: return Answer(OnFullRedraw());
                case SimpleEvent::kTransitionStart: return Answer(OnTransitionStart());
                case SimpleEvent::kTransitionEnd: return Answer(OnTransitionEnd());
                }
                // A SimpleEvent value not listed above answers "not handled".
                return Word{-1};
            },
        },
        decoded);
}

Word DispatchEvent(ControlHandle handle, unsigned event, Word wparam, Word lparam) {
    Control* c = handles::FindControl(handle);
    if (!c) return 0;
    Word result = c->HandleMessage(handle, event, wparam, lparam);
    // The control is looked up again because the class's handling may have deleted the object.
    c = handles::FindControl(handle);
    if (!c) return result;
    // A double click arrives as WM_LBUTTONDOWN marked in wparam. It matches a WM_LBUTTONDBLCLK
    // entry as well as a WM_LBUTTONDOWN one, and only the first matching entry runs.
    bool double_click = event == platform::WM_LBUTTONDOWN && wparam == kDoubleClickMark;
    for (const Control::HandlerEntry& e : c->handlers_) {
        bool match = e.event == platform::WM_LBUTTONDBLCLK ? double_click : e.event == event;
        if (!match) continue;
        // Copied, so a handler that replaces its own entry does not free the callable while it
        // runs.
        Callback handler = e.handler;  // the handler may replace itself
        // A child's handler receives its parent's handle first. A top-level control's handler
        // receives four arguments.
        if (c->parent_ != 0)
            handler(static_cast<Word>(c->parent_), static_cast<Word>(handle), event, wparam, lparam);
        else
            handler(static_cast<Word>(handle), event, wparam, lparam);
        break;
    }
    return result;
}

namespace {

// Walks from the topmost sibling down and descends into the first hit. A hidden or disabled
// control hides its whole subtree, and a child outside its parent's bounds is never reached. A
// handle that does not resolve ends the walk with 0.
ControlHandle HitAmong(ControlHandle last, float x, float y) {
    for (ControlHandle h = last; h != 0;) {
        Control* c = handles::FindControl(h);
        if (!c) return 0;
        if (c->visible() && !c->disabled() && c->bounds().Contains(x, y)) {
            ControlHandle deeper = HitAmong(c->last_child(), x, y);
            return deeper ? deeper : h;
        }
        h = c->previous_sibling();
    }
    return 0;
}

}  // namespace

// Starts at the host's last top-level control, the topmost in z-order.
ControlHandle HitTest(const HostWindow& host, float x, float y) {
    return HitAmong(host.last_control(), x, y);
}

}  // namespace vidmora::toolkit
