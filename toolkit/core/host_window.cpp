// Attaching, detaching and message routing of the host window.
#include "toolkit/core/host_window.h"

#include "toolkit/core/control.h"
#include "toolkit/core/messages.h"
#include "toolkit/core/rect_packing.h"
#include "toolkit/core/resources.h"

namespace vidmora::toolkit {

// The handle is registered at construction and released in the destructor, so FromWindow and
// handles::FindHost resolve this host for its whole lifetime, attached or not.
HostWindow::HostWindow() : self_(handles::Register(this)) {}

HostWindow::~HostWindow() {
    // Detaching first restores the window's old procedure, so the window never calls into a
    // destroyed host.
    if (window_) Detach();
    handles::Unregister(self_);
}

// The handle stored in the window property is checked both ways: the host must exist and still
// point back at this window, so a stale property left on another window yields nullptr.
HostWindow* HostWindow::FromWindow(const WindowPort* window) {
    if (!window) return nullptr;
    HostWindow* host = handles::FindHost(static_cast<ControlHandle>(window->GetProperty(kProperty)));
    return host && host->window_ == window ? host : nullptr;
}

bool HostWindow::Attach(WindowPort& window, const AttachOptions& o) {
    // Refused when the window is invalid, this host is already attached, or another host already
    // claims the window; nothing has been changed at that point.
    if (!window.IsWindow() || window_ != nullptr || FromWindow(&window)) return false;

    unsigned flags = 0;
    // Without frame_flags, or with the kFrameDefaults bit set, the defaults are used. For example,
    // no flags on a window with only a minimise box gives icon, caption, close and minimise. Given
    // flags without that bit are taken exactly as they are.
    if (!o.frame_flags || (*o.frame_flags & kFrameDefaults)) {
        flags = (o.frame_flags ? *o.frame_flags & ~kFrameDefaults : 0) | kFrameIcon | kFrameCaption | kFrameClose;
        if (window.HasMaximizeBox()) flags |= kFrameMaximise;
        if (window.HasMinimizeBox()) flags |= kFrameMinimise;
    } else {
        flags = *o.frame_flags;
    }
    // Blur needs a layered window; by default it is on where the system blurs.
    bool blur = o.blur ? o.window_alpha.has_value() && *o.blur : OsMajorVersion() == 6;
    // A given blur is honoured only together with window_alpha. Without one, the OS version
    // decides.
    bool resizable = o.resizable.value_or(window.HasSizingBorder());
    chrome_.Configure(flags | kFrameAttached, resizable, o.caption_drag, blur);

    window_ = &window;
    Compositor::Look& look = compositor_.look();
    look.window_alpha = o.window_alpha;
    look.image_layout = o.image_layout;
    look.frame_style = o.frame_style;
    look.edge_fade = o.edge_fade;
    look.nine_grid = o.nine_grid;
    look.skin_source = o.skin_source;
    // The property is set before the procedure is replaced, so FromWindow already finds this host
    // when the first routed message arrives.
    window.SetProperty(kProperty, static_cast<Word>(self_));
    input_.SetDefaultCursor(DefaultCursor() ? DefaultCursor() : platform::IDC_ARROW);

    // The sizing border stays off while the host builds its buffers and controls, and is turned
    // back on at the end only if the window is resizable.
    window.SetSizingBorder(false);
    if (!(flags & kFrameMinimise)) window.SetMinimizeBox(false);
    if (!(flags & kFrameMaximise)) window.SetMaximizeBox(false);

    // The recorded size lets OnSize ignore size messages that do not change the client area.
    size_ = window.ClientSize();
    compositor_.MakeBuffers();
    if (o.window_alpha) window.SetLayered(true);

    compositor_.redraw_queue().Init(&compositor_, &window);
    previous_procedure_ =
        window.ReplaceProcedure([this](unsigned m, Word w, Word l) { return WindowProc(m, w, l); });

    // While suspended, OnMoved returns at once, so creating the frame controls does not compose or
    // present each control separately.
    compositor_.set_suspended(true);
    chrome_.CreateFrameControls();
    compositor_.set_suspended(false);

    compositor_.SetBackground(o.image, o.colour, ShowMode::kNone, ControlNotice::kNotify);

    // A framed window with defer_first_show is left for the application to show. Any other layered
    // window is presented now.
    if (window.IsLayered() && !(chrome_.framed() && o.defer_first_show)) compositor_.Present();

    if (resizable) window.SetSizingBorder(true);
    return true;
}

void HostWindow::Detach() {
    if (!window_) return;
    compositor_.set_suspended(true);
    // The procedure saved at Attach is handed back to the window and the member is cleared, so
    // PassOn afterwards returns 0.
    window_->ReplaceProcedure(std::move(previous_procedure_));
    previous_procedure_ = nullptr;
    compositor_.redraw_queue().Clear();
    // first_control_ is read again after each Destroy. A handle that no longer resolves ends the
    // loop, and the head and tail are zeroed in either case.
    while (first_control_ != 0) {
        Control* c = handles::FindControl(first_control_);
        if (!c) break;
        c->Destroy();
    }
    first_control_ = last_control_ = 0;
    input_.Reset();
    compositor_.Reset();
    animator_.Reset();
    chrome_.Reset();
    // The property is removed before window_ is cleared, so FromWindow stops matching this host.
    window_->RemoveProperty(kProperty);
    window_ = nullptr;
    compositor_.set_suspended(false);
}

void HostWindow::SetBackground(std::optional<ByteArray> image, std::optional<ColorRef> colour, ShowMode show,
                               ControlNotice notice) {
    compositor_.SetBackground(std::move(image), colour, show, notice);
}

void HostWindow::AppendTopLevel(Control& c) {
    // Top-level controls form a doubly linked list of handles. On an empty list (both ends 0), the
    // new control becomes both head and tail.
    ControlHandle self = c.CreatedHandle();
    c.previous_ = last_control_;
    c.next_ = 0;
    if (Control* last = handles::FindControl(last_control_)) last->next_ = self;
    if (first_control_ == 0) first_control_ = self;
    last_control_ = self;
}

void HostWindow::ClearReferencesTo(ControlHandle c) { input_.Forget(c); }

Word HostWindow::WindowProc(unsigned message, Word wparam, Word lparam) {
    if (window_hook_ && window_) {
        // A hook result of -1 means the message was not handled, and normal routing continues. Any
        // other value is returned as is.
        Word r = window_hook_(window_->Id(), message, wparam, lparam);
        if (r != -1) return r;
    }
    switch (message) {
    case platform::WM_DESTROY: {
        // Detach puts the previous procedure back; it still sees the message.
        WindowPort::Procedure previous = previous_procedure_;
        Detach();
        return previous ? previous(message, wparam, lparam) : 0;
    }
    case platform::WM_SIZE:
        OnSize(wparam);
        break;
    case platform::WM_ACTIVATE:
        input_.OnActivate(wparam);
        break;
    case platform::WM_SETTEXT:
        return OnSetText(message, wparam, lparam);
    case platform::WM_PAINT:
        compositor_.RestoreLostArea();
        return 0;
    case platform::WM_CLOSE:
        return OnClose(message, wparam, lparam);
    case platform::WM_SETCURSOR:
        if (input_.OnSetCursor(wparam)) return 1;
        break;
    case platform::WM_NCACTIVATE:
        return 1;
    case platform::WM_GETMINMAXINFO:
        return OnGetMinMaxInfo(lparam);
    case platform::WM_STYLECHANGED:
        if (window_) window_->SetSizingBorder(chrome_.resizable());
        break;
    case platform::WM_NCCALCSIZE:
        // Only a wparam of 1 is answered here. Every other form goes on to the previous procedure.
        if (wparam == 1) return 1;
        break;
    case platform::WM_KEYDOWN:
        input_.OnKeyDown(message, wparam, lparam);
        break;
    case platform::WM_KEYUP:
    case platform::WM_CHAR:
    case platform::WM_SYSKEYDOWN:
    case platform::WM_SYSKEYUP:
    case platform::WM_IME_COMPOSITION:
    case platform::WM_COMMAND:
    case platform::WM_MOUSEWHEEL:
        input_.DispatchToFocused(message, wparam, lparam);
        break;
    case platform::WM_SYSCHAR:
        if (input_.OnSysChar(message, wparam, lparam)) return 0;
        break;
    case platform::WM_MOUSEMOVE:
        input_.OnMouseMoveMessage(wparam, lparam);
        break;
    case platform::WM_LBUTTONDOWN:
    case platform::WM_LBUTTONUP:
    case platform::WM_RBUTTONDOWN:
    case platform::WM_RBUTTONUP:
        input_.OnMouse(message, wparam, lparam);
        break;
    case platform::WM_LBUTTONDBLCLK:
        // Controls see a double click as a left press carrying the mark.
        if (window_) window_->Send(platform::WM_LBUTTONDOWN, kDoubleClickMark, lparam);
        return 0;
    case platform::WM_MOUSELEAVE:
        input_.OnMouseLeaveMessage();
        break;
    case platform::WM_TIMER:
        // wparam is both the timer id and the control handle the event goes to.
        DispatchEvent(static_cast<ControlHandle>(wparam), platform::WM_TIMER, wparam, 0);
        return 0;
    case EvFocusGained:
        input_.FocusControl(static_cast<ControlHandle>(lparam), FocusBy::kProgram);
        return 0;
    case EvRegisterAccel:
        input_.RegisterAccel(static_cast<ControlHandle>(wparam), static_cast<int>(lparam));
        return 1;
    case EvPresentRequest:
        compositor_.Present();
        return 0;
    case EvRedrawRequest:
        // lparam carries the packed rectangle and wparam the redraw mode.
        compositor_.QueueRedraw(UnpackRect(lparam), static_cast<int>(wparam));
        return 0;
    case EvMoved:
        return OnMoved(static_cast<ControlHandle>(wparam), lparam);
    case EvRelay:
        return OnRelay(static_cast<ControlHandle>(wparam), lparam);
    default:
        break;
    }
    // Messages not answered above, including those handled by a part with a break, also reach the
    // previous procedure.
    return PassOn(message, wparam, lparam);
}

Word HostWindow::PassOn(unsigned message, Word wparam, Word lparam) {
    // The procedure runs only on the window's thread (messages from other
    // threads are carried over by the port), where the redraw queue lives
    // too: a busy queue here means we are inside its flush, so there is
    // nothing to wait for.
    return previous_procedure_ ? previous_procedure_(message, wparam, lparam) : 0;
}

void HostWindow::OnSize(Word wparam) {
    // A minimised window, a detached host, or an unchanged client size keeps the current buffers.
    if (wparam == platform::SIZE_MINIMIZED || !window_) return;
    Size now = window_->ClientSize();
    if (now == size_) return;
    size_ = now;
    // The handler sees the new size before the buffers are rebuilt and the background is redrawn
    // and presented. Controls are not notified (kSkip).
    if (size_changed_handler_) size_changed_handler_(window_->Id(), now.width, now.height);
    compositor_.MakeBuffers();
    compositor_.SetBackground(std::nullopt, std::nullopt, ShowMode::kPresent, ControlNotice::kSkip);
}

Word HostWindow::OnSetText(unsigned message, Word wparam, Word lparam) {
    Word r = previous_procedure_ ? previous_procedure_(message, wparam, lparam) : 0;
    // The title is only refreshed when the previous procedure reports success by returning 1.
    if (r == 1) chrome_.OnTitleChanged();
    return r;
}

Word HostWindow::OnClose(unsigned message, Word wparam, Word lparam) {
    // With a close animation (or a show animation still running) the
    // animator hides the window and passes the close on after its frames.
    if (animator_.TakeOverClose(wparam, lparam)) return 0;
    return PassOn(message, wparam, lparam);
}

Word HostWindow::OnGetMinMaxInfo(Word lparam) {
    if (lparam && window_) {
        // A maximised window puts its shadow margin off the work area.
        RectF work = window_->WorkArea();
        MinMaxInfo info;
        // The maximised size and position are widened by the margin on every side. For a work area
        // of 1000 by 700 at (0, 0), the result is 1014 by 714 at (-7, -7).
        info.max_size = {Px(work.width) + 14, Px(work.height) + 14};
        info.max_position = {Px(work.left) - 7, Px(work.top) - 7};
        info.min_track_size = chrome_.MinimumTrackingSize();
        window_->AnswerMinMaxInfo(lparam, info);
    }
    return 0;
}

Word HostWindow::OnMoved(ControlHandle control, Word redraw) {
    // Moves made while suspended, such as during Attach and Detach, are neither drawn nor
    // dispatched.
    if (compositor_.suspended()) return 0;
    Control* c = handles::FindControl(control);
    // An unknown handle is still answered with 1.
    if (!c) return 1;
    if (redraw) {
        // Both old and new bounds are composed without showing. Presenting their union once then
        // erases the old place and draws the new one in a single update.
        compositor_.ComposeRect(c->previous_bounds(), Redraw::kLater);
        compositor_.ComposeRect(c->bounds(), Redraw::kLater);
        compositor_.Present(c->previous_bounds().Union(c->bounds()));
    }
    DispatchEvent(control, EvMoved, 0, 0);
    return 1;
}

Word HostWindow::OnRelay(ControlHandle control, Word record_word) {
    // The sender owns the record and waits for the answer.
    const auto* record = reinterpret_cast<const EventRecord*>(record_word);
    if (!record) return 0;
    return DispatchEvent(control, record->event, record->wparam, record->lparam);
}

}  // namespace vidmora::toolkit
