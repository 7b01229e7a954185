/*
 * Implements WindowPort over a platform::Window, passing messages, timers, properties, clipboard,
 * cursor, capture, tooltip, painting and window shape to the platform layer. It converts between
 * the toolkit's Word, RectF and u16string and the platform's types and GBK strings along the way.
 * Each port registers itself by window id in a process-wide map when built and removes itself when
 * destroyed, so FindWindow and Owner can go from a platform window back to its port. Installed
 * procedures are wrapped so key messages feed keys_seen_, which IsKeyDown reads while the window
 * has focus. Frame timers are one-shot loop timers kept by id.
 */
#include "toolkit/core/platform_window_port.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>

#include "platform/clipboard_text.h"
#include "platform/cursor.h"
#include "platform/event_loop.h"
#include "platform/input.h"
#include "platform/input_method.h"
#include "platform/move_resize.h"
#include "platform/round_rect_region.h"
#include "platform/screen.h"
#include "platform/window_effects.h"
#include "text/encoding.h"

namespace vidmora::toolkit {

namespace {

// The ports by window id, for FindWindow and Owner (UI thread only).
std::map<Word, PlatformWindowPort*>& Ports() {
    // The map is a function-local static, built on first use, and has no lock.
    static std::map<Word, PlatformWindowPort*> ports;
    return ports;
}

}  // namespace

// registered_id_ keeps the id this port registered under, so the destructor erases that entry
// whatever Id() reads later.
PlatformWindowPort::PlatformWindowPort(platform::Window& window, WindowStyles styles)
    : window_(window), registered_id_(Id()), styles_(styles), layered_(platform::HasAlphaVisual(window)) {
    // Caption drags and border sizing end in the default procedure's
    // move/size loop.
    platform::InstallMoveAndSize();
    // A second port for the same id replaces the entry. The destructor erases an entry only while
    // it still points to this port.
    Ports()[registered_id_] = this;
}

PlatformWindowPort::PlatformWindowPort(std::unique_ptr<platform::Window> window, WindowStyles styles)
    : PlatformWindowPort(*window, styles) {
    // owned_ holds the very object window_ refers to, so the reference stays valid for the port's
    // life.
    owned_ = std::move(window);
}

PlatformWindowPort::~PlatformWindowPort() {
    // Pending frame timers are cancelled only when the calling thread has an event loop.
    if (platform::EventLoop* loop = platform::EventLoop::Current())
        for (const auto& [id, timer] : frame_timers_) loop->CancelTimer(timer);
    auto it = Ports().find(registered_id_);
    if (it != Ports().end() && it->second == this) Ports().erase(it);
}

Word PlatformWindowPort::Id() const { return static_cast<Word>(window_.Handle()); }

bool PlatformWindowPort::IsWindow() const { return window_.IsAlive(); }

WindowPort::Procedure PlatformWindowPort::ReplaceProcedure(Procedure procedure) {
    platform::WindowProcedure installed;
    if (procedure) {
        // The wrapper records key state before the toolkit procedure runs. An empty procedure
        // installs an empty one, which removes the toolkit's handling.
        installed = [keys = keys_seen_, procedure](platform::Window&, platform::Message m, platform::WParam w,
                                                   platform::LParam l) -> platform::LResult {
            WatchKeys(*keys, m, static_cast<Word>(w));
            return procedure(m, static_cast<Word>(w), l);
        };
    }
    platform::WindowProcedure old = window_.SetProcedure(std::move(installed));
    platform::Window* window = &window_;
    // The returned callable forwards to the procedure that was installed before, or to the default
    // window procedure when there was none.
    return [old, window](unsigned m, Word w, Word l) -> Word {
        if (old) return old(*window, m, static_cast<platform::WParam>(w), l);
        return platform::DefaultWindowProcedure(*window, m, static_cast<platform::WParam>(w), l);
    };
}

Word PlatformWindowPort::Send(unsigned message, Word wparam, Word lparam) {
    return platform::SendMessage(window_.Handle(), message, static_cast<platform::WParam>(wparam),
                                 lparam);
}

void PlatformWindowPort::Post(unsigned message, Word wparam, Word lparam) {
    platform::PostMessage(window_.Handle(), message, static_cast<platform::WParam>(wparam), lparam);
}

bool PlatformWindowPort::OnOwnThread() const {
    platform::EventLoop* loop = platform::EventLoop::Current();
    return !loop || loop->IsLoopThread();
}

void PlatformWindowPort::PostTask(const platform::Lifetime::Weak& owner, std::function<void()> task) {
    // Posted messages go through the same queue, so the order holds.
    platform::PostToUi(owner, std::move(task));
}

void PlatformWindowPort::RunOnOwnThread(const platform::Lifetime::Weak& owner, std::function<void()> task) {
    if (OnOwnThread()) {
        // On the window's own thread the task runs at once, and only if its owner is still alive.
        if (owner.Alive()) task();
        return;
    }
    // Only the posted closure owns the promise: when the loop drops the
    // closure unrun, the promise goes with it and the wait ends.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    bool posted = platform::PostToUi(owner, [task = std::move(task), done = std::move(done)] {
        task();
        done->set_value();
    });
    // When nothing was posted, the call returns at once without running the task.
    if (posted) finished.wait();
}

void PlatformWindowPort::ProcessPending() {
    if (platform::EventLoop* loop = platform::EventLoop::Current()) loop->ProcessPending();
}

void PlatformWindowPort::SetProperty(const std::string& name, Word value) {
    window_.SetProperty(name, value);
}

Word PlatformWindowPort::GetProperty(const std::string& name) const {
    return window_.Property(name).value_or(0);
}

void PlatformWindowPort::RemoveProperty(const std::string& name) { window_.RemoveProperty(name); }

void PlatformWindowPort::AnswerMinMaxInfo(Word lparam, const MinMaxInfo& info) {
    // lparam is the address of the platform's min/max record sent with the message. Only these
    // three fields are written.
    auto* out = reinterpret_cast<platform::MinMaxInfo*>(lparam);
    out->max_size = {info.max_size.width, info.max_size.height};
    out->max_position = info.max_position;
    out->min_track_size = {info.min_track_size.width, info.min_track_size.height};
}

Size PlatformWindowPort::ClientSize() const { return window_.ClientSize(); }

RectF PlatformWindowPort::WorkArea() const {
    return ToRectF(platform::WorkArea());
}

void PlatformWindowPort::SetTimer(Word id, int period_ms, std::function<void()> procedure) {
    platform::TimerProcedure proc;
    // An empty procedure becomes an empty timer procedure.
    if (procedure)
        proc = [procedure](platform::Window&, std::uintptr_t) { procedure(); };
    window_.SetTimer(static_cast<std::uintptr_t>(id), static_cast<unsigned>(period_ms),
                     std::move(proc));
}

void PlatformWindowPort::KillTimer(Word id) { window_.KillTimer(static_cast<std::uintptr_t>(id)); }

void PlatformWindowPort::SetFrameTimer(Word id, int delay_ms, std::function<void()> call) {
    platform::EventLoop* loop = platform::EventLoop::Current();
    // Without an event loop on this thread no timer is set. An earlier timer with the same id is
    // cancelled first, and a negative delay counts as 0.
    if (!loop) return;
    // A zero period makes the loop timer fire once.
    KillFrameTimer(id);
    // The entry goes before the call runs, so the call may set the id again.
    frame_timers_[id] = loop->AddTimer(std::chrono::milliseconds(std::max(delay_ms, 0)), std::chrono::milliseconds(0),
                                       [this, id, call = std::move(call)] {
                                           frame_timers_.erase(id);
                                           call();
                                       });
}

void PlatformWindowPort::KillFrameTimer(Word id) {
    auto it = frame_timers_.find(id);
    if (it == frame_timers_.end()) return;
    if (platform::EventLoop* loop = platform::EventLoop::Current()) loop->CancelTimer(it->second);
    frame_timers_.erase(it);
}

void PlatformWindowPort::RequestClipboardText(const platform::Lifetime::Weak& owner,
                                              std::function<void(std::string gbk_text)> done) {
    platform::RequestClipboardText(owner, std::move(done));
}

void PlatformWindowPort::SetClipboardText(const std::string& gbk_text) { platform::SetClipboardText(gbk_text); }

bool PlatformWindowPort::ClipboardHasText() { return platform::ClipboardHasText(); }

Point PlatformWindowPort::CursorScreenPosition() const { return platform::CursorScreenPosition(); }

std::unique_ptr<WindowPort> PlatformWindowPort::CreatePopup(const PopupWindowOptions& options) {
    platform::WindowOptions o;
    o.owner = &window_;
    o.bounds = options.bounds;
    o.title = options.title;
    o.kind = platform::WindowKind::kPopup;
    o.borderless = true;
    o.topmost = true;
    o.double_clicks = true;
    o.argb_visual = true;
    o.keep_background = true;
    std::unique_ptr<platform::Window> window = platform::Window::Create(o);
    if (!window) return nullptr;
    return std::make_unique<PlatformWindowPort>(std::move(window));
}

WindowPort* PlatformWindowPort::FindWindow(Word id) const {
    // Id 0, an unknown id or a dead window gives null.
    if (id == 0) return nullptr;
    auto it = Ports().find(id);
    if (it == Ports().end() || !it->second->IsWindow()) return nullptr;
    return it->second;
}

WindowPort* PlatformWindowPort::Owner() const {
    platform::Window* owner = window_.Owner();
    // Null when there is no owner or the owner window has no port.
    return owner ? FindWindow(static_cast<Word>(owner->Handle())) : nullptr;
}

Rect PlatformWindowPort::ScreenRect() const { return window_.ScreenRect(); }

void PlatformWindowPort::Destroy() { window_.Destroy(); }

void PlatformWindowPort::ShowWithoutActivating() { window_.ShowWithoutActivating(); }

void PlatformWindowPort::Activate() { window_.Activate(); }

bool PlatformWindowPort::RunLoopUntil(const std::function<bool()>& done) {
    platform::EventLoop* loop = platform::EventLoop::Current();
    return loop && loop->RunUntil(done);
}

void PlatformWindowPort::WatchKeys(KeysSeen& keys, unsigned message, Word wparam) {
    switch (message) {
    // Focus changes clear the record, since key-ups may go to another window in between.
    case platform::WM_SETFOCUS:
    case platform::WM_KILLFOCUS:
        keys.clear();
        break;
    case platform::WM_KEYDOWN:
    case platform::WM_SYSKEYDOWN:
        keys[static_cast<int>(wparam)] = true;
        break;
    case platform::WM_KEYUP:
    case platform::WM_SYSKEYUP:
        keys[static_cast<int>(wparam)] = false;
        break;
    default:
        break;
    }
}

bool PlatformWindowPort::IsKeyDown(int virtual_key) const {
    // A key held since before the focus came, a mouse button or a key that
    // never comes as an event of its own (one side's Ctrl) is asked for.
    if (platform::GetFocus() == &window_) {
        auto it = keys_seen_->find(virtual_key);
        if (it != keys_seen_->end()) return it->second;
    }
    // The down bit of the asynchronous state answers keys the record does not hold, or any key
    // while the window lacks focus.
    return (platform::GetAsyncKeyState(virtual_key) & platform::kKeyDownBit) != 0;
}

void PlatformWindowPort::SetCapture() { platform::SetCapture(&window_); }

void PlatformWindowPort::ReleaseCapture() {
    // Release happens only when this window holds capture, so another window's capture is left
    // alone.
    if (platform::GetCapture() == &window_) platform::ReleaseCapture();
}

void PlatformWindowPort::TrackMouseLeave() { window_.TrackMouseLeave(); }

void PlatformWindowPort::SetCursor(int system_cursor_id) {
    // cursor_ keeps the id last set.
    cursor_ = system_cursor_id;
    platform::SetCursor(platform::LoadSystemCursor(system_cursor_id));
}

void PlatformWindowPort::TakeFocus() {
    if (platform::GetFocus() != &window_) platform::SetFocus(&window_);
}

bool PlatformWindowPort::IsMaximized() const {
    return window_.Position() == platform::PositionCode::kFillScreen;
}

bool PlatformWindowPort::IsMinimized() const {
    return window_.Position() == platform::PositionCode::kMinimised;
}

bool PlatformWindowPort::IsVisible() const { return window_.IsVisible(); }

void PlatformWindowPort::Show(bool visible) {
    if (visible)
        window_.Show();
    else
        window_.Hide();
}

std::u16string PlatformWindowPort::Title() const { return GbkToU16(window_.Title()); }

std::optional<RectF> PlatformWindowPort::PaintArea() const {
    std::optional<platform::Rect> r = window_.PaintArea();
    // No paint area gives nullopt.
    if (!r) return std::nullopt;
    return RectF{float(r->x), float(r->y), float(r->width), float(r->height)};
}

void PlatformWindowPort::PutImage(cairo_surface_t* image, const RectF& rect) {
    // The area grows outward to whole pixels: the origin is rounded down and the size rounded up.
    // For left 10.5 and width 20.2 that gives x 10 and width 21. The image is read from the same
    // point it is put to.
    platform::Rect area{static_cast<int>(std::floor(rect.left)), static_cast<int>(std::floor(rect.top)),
                        static_cast<int>(std::ceil(rect.width)), static_cast<int>(std::ceil(rect.height))};
    window_.Present(image, area, {area.x, area.y});
}

void PlatformWindowPort::UpdateLayered(cairo_surface_t* image) {
    platform::UpdateLayeredWindow(window_, image);
}

bool PlatformWindowPort::CompositionEnabled() const { return platform::CompositionEnabled(); }

std::vector<platform::Rect> PlatformWindowPort::ShapeRegion(const RectF& rect, int ellipse) {
    // The same corner radius is used on both axes.
    return platform::RoundRectRegion(ToRect(rect), ellipse, ellipse);
}

void PlatformWindowPort::SetRoundRegion(std::optional<RectF> rect, int ellipse) {
    if (rect)
        platform::SetWindowRegion(window_, ShapeRegion(*rect, ellipse));
    else
        platform::ClearWindowRegion(window_);
}

void PlatformWindowPort::SetBlurBehind(std::optional<RectF> rect, int corner) {
    if (rect)
        platform::SetBlurBehind(window_, ShapeRegion(*rect, corner));
    else
        platform::ClearBlurBehind(window_);
}

void PlatformWindowPort::SetTool(std::optional<RectF> rect, const std::u16string& text) {
    tool_rect_ = rect;
    tool_text_ = text;
    // A missing rectangle or empty text removes the tool. The platform tooltip is created only on
    // the first real tool and then reused.
    if (!rect || text.empty()) {
        if (tooltip_) tooltip_->RemoveTool();
        return;
    }
    if (!tooltip_) tooltip_ = std::make_unique<platform::Tooltip>(window_);
    tooltip_->SetTool({static_cast<int>(rect->left), static_cast<int>(rect->top),
                       static_cast<int>(rect->width), static_cast<int>(rect->height)},
                      U16ToGbk(text));
}

void PlatformWindowPort::SetInputMethodEnabled(bool on) { platform::SetInputMethodEnabled(window_, on); }

std::string PlatformWindowPort::TakeCompositionResult() { return platform::TakeCompositionResult(window_); }

void PlatformWindowPort::SetInputMethodSpot(int x, int y) { platform::SetInputMethodSpot(window_, {x, y}); }

}  // namespace vidmora::toolkit
