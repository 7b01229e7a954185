// Attaching, detaching and message routing of the host window.
#include "toolkit/core/host_window.h"

#include <chrono>
#include <functional>
#include <thread>

#include "toolkit/core/control.h"
#include "toolkit/core/frame_controls.h"
#include "toolkit/core/messages.h"
#include "toolkit/core/rect_packing.h"
#include "toolkit/core/resources.h"

namespace vidmora::toolkit {

HostWindow::HostWindow() : self_(handles::Register(this)) {}

HostWindow::~HostWindow() {
    if (window_) Detach();
    handles::Unregister(self_);
}

HostWindow* HostWindow::FromWindow(const WindowPort* window) {
    if (!window) return nullptr;
    HostWindow* host = handles::FindHost(static_cast<ControlHandle>(window->GetProperty(kProperty)));
    return host && host->window_ == window ? host : nullptr;
}

bool HostWindow::Attach(WindowPort& window, const AttachOptions& o) {
    if (!window.IsWindow() || window_ != nullptr || FromWindow(&window)) return false;

    int flags = 0;
    if (!o.frame_flags || (*o.frame_flags & frame::kAddDefaults)) {
        flags = (o.frame_flags ? *o.frame_flags & ~frame::kAddDefaults : 0) | frame::kIcon |
                frame::kCaption | frame::kClose;
        if (window.HasMaximizeBox()) flags |= frame::kMaximize;
        if (window.HasMinimizeBox()) flags |= frame::kMinimize;
    } else {
        flags = *o.frame_flags;
    }
    frame_flags_ = flags | frame::kAttached;

    if (o.blur)
        blur_ = o.window_alpha != -1 && *o.blur;
    else
        blur_ = OsMajorVersion() == 6;

    window_ = &window;
    window_alpha_ = o.window_alpha;
    image_layout_ = o.image_layout;
    frame_style_ = o.frame_style;
    defer_first_show_ = o.defer_first_show;
    resizable_ = o.resizable.value_or(window.HasSizingBorder());
    caption_drag_ = o.caption_drag;
    edge_fade_ = o.edge_fade;
    nine_grid_ = o.nine_grid;
    skin_source_ = o.skin_source;
    window.SetProperty(kProperty, static_cast<Word>(self_));
    default_cursor_ = DefaultCursor() ? DefaultCursor() : platform::IDC_ARROW;

    window.SetSizingBorder(false);
    if (!(flags & frame::kMinimize)) window.SetMinimizeBox(false);
    if (!(flags & frame::kMaximize)) window.SetMaximizeBox(false);

    size_ = window.ClientSize();
    MakeBuffers();
    if (window_alpha_ != -1) window.SetLayered(true);

    redraw_queue_.Init(this);
    previous_procedure_ = window.ReplaceProcedure(
        [this](unsigned m, Word w, Word l) { return WindowProc(m, w, l); });

    suspended_ = true;
    CreateFrameControls();
    suspended_ = false;

    SetBackground(o.image, o.colour, -1, false);

    bool frame_set = (frame_flags_ & ~frame::kAttached) != 0;
    if (window.IsLayered() && !(frame_set && defer_first_show_)) Present();

    if (resizable_) window.SetSizingBorder(true);
    return true;
}

void HostWindow::Detach() {
    if (!window_) return;
    suspended_ = true;
    window_->ReplaceProcedure(std::move(previous_procedure_));
    previous_procedure_ = nullptr;
    redraw_queue_.Clear();
    while (first_control_ != 0) {
        Control* c = handles::FindControl(first_control_);
        if (!c) break;
        c->Destroy();
    }
    first_control_ = last_control_ = 0;
    clip_region_.reset();
    background_image_.reset();
    window_->SetTool(std::nullopt, {});
    tool_shown_ = false;
    if (button_held_ || tracking_) {
        button_held_ = tracking_ = false;
        window_->ReleaseCapture();
    }
    pressed_ = focused_ = hovered_ = keyboard_focus_ = 0;
    frame_flags_ = 0;
    back_graphics_.reset();
    back_buffer_.reset();
    background_cache_.reset();
    fade_snapshot_.reset();
    access_keys_.clear();
    frame_buttons_.clear();
    icon_control_ = caption_control_ = 0;
    owned_frame_controls_.clear();
    window_->KillTimer(static_cast<Word>(self_));
    window_->RemoveProperty(kProperty);
    window_ = nullptr;
    suspended_ = false;
}

void HostWindow::CreateFrameControls() {
    const FrameControlMakers& makers = GetFrameControlMakers();
    if ((frame_flags_ & frame::kIcon) && makers.icon) {
        if (std::unique_ptr<Control> icon = makers.icon(*this, RectF{11, 11, 16, 16})) {
            icon_control_ = icon->CreatedHandle();
            owned_frame_controls_.push_back(std::move(icon));
        }
    }
    if ((frame_flags_ & frame::kCaption) && makers.caption) {
        if (std::unique_ptr<Control> caption = makers.caption(*this, RectF{11, 10, 100, 20}, window_->Title())) {
            caption_control_ = caption->CreatedHandle();
            owned_frame_controls_.push_back(std::move(caption));
        }
    }
    const int kButtons[] = {frame::kClose, frame::kMaximize, frame::kMinimize, 32, 64, 128, 256};
    for (int type : kButtons) {
        if (!(frame_flags_ & type) || !makers.button) continue;
        float width = type == frame::kClose ? 39 : 28;
        if (std::unique_ptr<Control> b = makers.button(*this, RectF{0, 7, width, 19}, type)) {
            frame_buttons_.push_back(b->CreatedHandle());
            owned_frame_controls_.push_back(std::move(b));
        }
    }
}

void HostWindow::AppendTopLevel(Control& c) {
    c.previous_ = last_control_;
    c.next_ = 0;
    if (Control* last = handles::FindControl(last_control_)) last->next_ = c.self_;
    if (first_control_ == 0) first_control_ = c.self_;
    last_control_ = c.self_;
}

void HostWindow::ClearReferencesTo(ControlHandle c) {
    if (pressed_ == c) {
        pressed_ = 0;
        if (button_held_ && window_) window_->ReleaseCapture();
        button_held_ = false;
    }
    if (focused_ == c) focused_ = 0;
    if (hovered_ == c) {
        hovered_ = 0;
        SetTip(0);
    }
    if (keyboard_focus_ == c) keyboard_focus_ = 0;
    std::erase_if(access_keys_, [c](const auto& e) { return e.first == c; });
}

bool HostWindow::CaptionDrag(std::optional<bool> set) {
    if (set) caption_drag_ = *set;
    return caption_drag_;
}

int HostWindow::FrameStyle(std::optional<int> set) {
    if (set) frame_style_ = *set;
    return frame_style_;
}

Size HostWindow::MinimumTrackingSize() const {
    int buttons = static_cast<int>(frame_buttons_.size());
    bool framed = (frame_flags_ & ~frame::kAttached) != 0;
    int width = framed ? buttons * 28 + ((frame_flags_ & frame::kClose) ? 11 : 0) + 35 : 20;
    return {width + 1, framed ? 38 : 20};
}

Word HostWindow::CallHostHandler(const Callback& handler, ControlHandle control, Word wparam,
                                 Word lparam) {
    if (!handler || !window_) return 0;
    Control* c = handles::FindControl(control);
    return handler(window_->Id(), static_cast<Word>(control), wparam, lparam, c ? static_cast<Word>(c->kind()) : 0);
}

Word HostWindow::WindowProc(unsigned message, Word wparam, Word lparam) {
    if (window_hook_ && window_) {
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
        OnSize(wparam, lparam);
        break;
    case platform::WM_ACTIVATE:
        OnActivate(wparam);
        break;
    case platform::WM_SETTEXT:
        return OnSetText(message, wparam, lparam);
    case platform::WM_PAINT:
        OnPaintMessage();
        return 0;
    case platform::WM_CLOSE:
        return OnClose(message, wparam, lparam);
    case platform::WM_SETCURSOR: {
        if (!window_ || wparam != window_->Id()) break;
        Control* c = handles::FindControl(hovered_);
        if (window_) window_->SetCursor(c && c->cursor() ? c->cursor() : default_cursor_);
        return 1;
    }
    case platform::WM_NCACTIVATE:
        return 1;
    case platform::WM_GETMINMAXINFO:
        if (lparam && window_) {
            RectF work = window_->WorkArea();
            MinMaxInfo info;
            info.max_size = {Px(work.width) + 14, Px(work.height) + 14};
            info.max_position = {Px(work.left) - 7, Px(work.top) - 7};
            info.min_track_size = MinimumTrackingSize();
            window_->AnswerMinMaxInfo(lparam, info);
        }
        return 0;
    case platform::WM_STYLECHANGED:
        if (window_) window_->SetSizingBorder(resizable_);
        break;
    case platform::WM_NCCALCSIZE:
        if (wparam == 1) return 1;
        break;
    case platform::WM_KEYDOWN:
        HandleKeyDown(message, wparam, lparam);
        break;
    case platform::WM_KEYUP:
    case platform::WM_CHAR:
    case platform::WM_SYSKEYDOWN:
    case platform::WM_SYSKEYUP:
    case platform::WM_IME_COMPOSITION:
    case platform::WM_COMMAND:
    case platform::WM_MOUSEWHEEL:
        DispatchToFocused(message, wparam, lparam);
        break;
    case platform::WM_SYSCHAR:
        if (OnSysChar(message, wparam, lparam)) return 0;
        break;
    case platform::WM_MOUSEMOVE:
        if (!tracking_ && window_) {
            window_->TrackMouseLeave();
            tracking_ = true;
        }
        OnMouse(message, wparam, lparam);
        // The cursor follows the control under the pointer, as a window
        // system asks for it on every move (border zones set their own).
        if (!suspended_ && window_ && BorderZone(message, lparam) == 0) {
            Control* c = handles::FindControl(button_held_ ? pressed_ : hovered_);
            window_->SetCursor(c && c->cursor() ? c->cursor() : default_cursor_);
        }
        break;
    case platform::WM_LBUTTONDOWN:
    case platform::WM_LBUTTONUP:
    case platform::WM_RBUTTONDOWN:
    case platform::WM_RBUTTONUP:
        OnMouse(message, wparam, lparam);
        break;
    case platform::WM_LBUTTONDBLCLK:
        if (window_) window_->Send(platform::WM_LBUTTONDOWN, kDoubleClickMark, lparam);
        return 0;
    case platform::WM_MOUSELEAVE:
        OnMouseLeaveMessage();
        break;
    case platform::WM_TIMER:
        DispatchEvent(static_cast<ControlHandle>(wparam), platform::WM_TIMER, wparam, 0);
        return 0;
    case EvFocusGained:
        FocusControl(static_cast<ControlHandle>(lparam), false);
        return 0;
    case EvRegisterAccel:
        RegisterAccel(static_cast<ControlHandle>(wparam), static_cast<int>(lparam));
        return 1;
    case EvPresentRequest:
        Present();
        return 0;
    case EvRedrawRequest:
        QueueRedraw(UnpackRect(lparam), static_cast<int>(wparam));
        return 0;
    case EvMoved:
        return OnMoved(static_cast<ControlHandle>(wparam), lparam);
    case EvRelay:
        return OnRelay(static_cast<ControlHandle>(wparam), lparam);
    default:
        break;
    }
    return PassOn(message, wparam, lparam);
}

Word HostWindow::PassOn(unsigned message, Word wparam, Word lparam) {
    // A flush in progress on another thread finishes before the application
    // sees the message. On our own thread a busy queue means we are inside
    // that flush, and waiting would never end.
    while (window_ && !redraw_queue_.IsIdle() && !window_->OnOwnThread())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return previous_procedure_ ? previous_procedure_(message, wparam, lparam) : 0;
}

void HostWindow::DispatchToFocused(unsigned message, Word wparam, Word lparam) {
    if (focused_) DispatchEvent(focused_, message, wparam, lparam);
}

void HostWindow::OnActivate(Word wparam) {
    bool active = (wparam & 0xFFFF) != 0;
    if (!active) {
        if (hovered_) DispatchEvent(hovered_, EvMouseLeave, 0, 0);
        if (button_held_) {
            DispatchEvent(pressed_, EvFocusLost, 0, 0);
            if (window_) window_->ReleaseCapture();
            button_held_ = false;
        }
    } else if (pressed_) {
        DispatchEvent(pressed_, EvFocusGained, 0, 0);
    }
}

Word HostWindow::OnSetText(unsigned message, Word wparam, Word lparam) {
    Word r = previous_procedure_ ? previous_procedure_(message, wparam, lparam) : 0;
    if (r == 1 && (frame_flags_ & frame::kCaption) && window_) {
        const FrameControlMakers& makers = GetFrameControlMakers();
        if (makers.set_caption_text)
            makers.set_caption_text(handles::FindControl(caption_control_), window_->Title());
    }
    return r;
}

void HostWindow::OnPaintMessage() {
    // The window system lost what was shown: put that part of the back
    // buffer back (a layered window is shown whole).
    if (!window_ || !back_buffer_) return;
    cairo_surface_flush(back_buffer_.get());
    if (window_->IsLayered()) {
        window_->UpdateLayered(back_buffer_.get());
        return;
    }
    RectF whole{0, 0, float(size_.width), float(size_.height)};
    RectF area = window_->PaintArea().value_or(whole).Intersect(whole);
    if (!area.Empty()) window_->PutImage(back_buffer_.get(), area);
}

Word HostWindow::OnMoved(ControlHandle control, Word redraw) {
    if (suspended_) return 0;
    Control* c = handles::FindControl(control);
    if (!c) return 1;
    if (redraw) {
        ComposeRect(c->previous_bounds(), false);
        ComposeRect(c->bounds(), false);
        Present(c->previous_bounds().Union(c->bounds()));
    }
    DispatchEvent(control, EvMoved, 0, 0);
    return 1;
}

Word HostWindow::OnRelay(ControlHandle control, Word record_word) {
    // Posted records carry a mark in their lowest bit: they are ours to free.
    bool owned = (record_word & 1) != 0;
    auto* record = reinterpret_cast<EventRecord*>(record_word & ~Word{1});
    if (!record) return 0;
    Word r = DispatchEvent(control, record->event, record->wparam, record->lparam);
    if (owned) delete record;
    return r;
}

void HostWindow::OnMouseLeaveMessage() {
    tracking_ = false;
    if (window_ && !button_held_) window_->ReleaseCapture();
    if (hovered_) {
        ControlHandle h = hovered_;
        DispatchEvent(h, EvMouseLeave, 0, 0);
        CallHostHandler(mouse_leave_handler_, h, 0, 0);
        hovered_ = 0;
        SetTip(0);
    }
}

}  // namespace vidmora::toolkit
