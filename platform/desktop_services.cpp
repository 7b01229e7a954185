// The process-wide clipboard and drop targets behind clipboard_text.h and
// file_drop.h, kept per display connection and fed by raw event filters.
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>

#include "platform/clipboard.h"
#include "platform/clipboard_text.h"
#include "platform/desktop_services.h"
#include "platform/drop_target.h"
#include "platform/file_drop.h"
#include "platform/input_method.h"
#include "platform/move_resize.h"
#include "platform/x11_internal.h"

namespace vidmora::platform {
namespace {

// Everything here belongs to one connection, which owns it (see
// x11::ConnectionService) and frees it before it closes.
class Services : public x11::ConnectionService {
public:
    explicit Services(DisplayConnection::Impl& connection) : display(connection.display) {
        filter_ = x11::AddRawEventFilter([this](XEvent& e) { return HandleEvent(e); });
    }
    ~Services() override {
        x11::RemoveRawEventFilter(filter_);
        CancelClipboardTimer();
        drop_targets.clear();
        clipboard.reset();
    }

    // Keeps one loop timer at the deadline of the clipboard read on its way,
    // so that a silent owner ends the read in time.
    void ArmClipboardTimer() {
        const auto deadline = clipboard ? clipboard->Deadline() : std::nullopt;
        if (deadline == timer_due_ && (timer_ != 0 || !deadline)) return;
        CancelClipboardTimer();
        EventLoop* loop = EventLoop::Current();
        if (!deadline || !loop) return;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clipboard::Clock::now());
        timer_due_ = deadline;
        timer_ = loop->AddTimer(std::max(left, std::chrono::milliseconds(0)), std::chrono::milliseconds(0), [this] {
            timer_ = 0;
            timer_due_.reset();
            if (clipboard) clipboard->Expire();
            ArmClipboardTimer();
        });
    }

    ::Display* display;
    std::unique_ptr<Clipboard> clipboard;
    std::map<WindowHandle, std::unique_ptr<DropTarget>> drop_targets;  // by top-level

private:
    void CancelClipboardTimer() {
        if (timer_ != 0) {
            if (EventLoop* loop = EventLoop::Current()) loop->CancelTimer(timer_);
        }
        timer_ = 0;
        timer_due_.reset();
    }

    bool HandleEvent(XEvent& e) {
        if (clipboard && clipboard->HandleEvent(e)) {
            ArmClipboardTimer();
            return true;
        }
        for (auto it = drop_targets.begin(); it != drop_targets.end();) {
            // Forget the targets of top-level windows that are gone.
            if (!Window::FromHandle(it->first)) {
                it = drop_targets.erase(it);
                continue;
            }
            if (it->second->HandleEvent(e)) return true;
            ++it;
        }
        return false;
    }

    std::uint64_t filter_ = 0;
    TimerId timer_ = 0;
    std::optional<Clipboard::Clock::time_point> timer_due_;
};

Services* Current() { return x11::UseService<Services>(); }

Clipboard* CurrentClipboard() {
    Services* s = Current();
    if (!s) return nullptr;
    if (!s->clipboard) s->clipboard = std::make_unique<Clipboard>(s->display);
    return s->clipboard.get();
}

}  // namespace

bool InstallDesktopServices() {
    InstallMoveAndSize();
    return InstallInputMethod();
}

void RequestClipboardText(const Lifetime::Weak& owner, std::function<void(std::string)> done) {
    Services* s = Current();
    Clipboard* clipboard = CurrentClipboard();
    if (!s || !clipboard) {
        if (owner.Alive()) done({});
        return;
    }
    // Keys typed from now on wait for the text (released once `done` ran).
    x11::HoldKeyboardInput();
    clipboard->RequestText([owner, done = std::move(done)](std::string text) {
        if (owner.Alive()) done(std::move(text));
        x11::ReleaseKeyboardInput();
    });
    s->ArmClipboardTimer();
}

bool SetClipboardText(const std::string& gbk_text) {
    Clipboard* clipboard = CurrentClipboard();
    return clipboard && clipboard->SetText(gbk_text);
}

bool ClipboardHasText() {
    Clipboard* clipboard = CurrentClipboard();
    return clipboard && clipboard->HasText();
}

void RegisterFileDrop(Window& window, FileDropHandler handler) {
    Services* s = Current();
    if (!s || !window.IsAlive()) return;
    Window* top = window.TopLevel();
    auto& target = s->drop_targets[top->Handle()];
    if (!target) target = std::make_unique<DropTarget>(s->display, x11::XidOf(*top));
    target->Register(x11::XidOf(window), std::move(handler));
}

void UnregisterFileDrop(Window& window) {
    Services* s = Current();
    if (!s) return;
    auto it = s->drop_targets.find(window.TopLevel()->Handle());
    if (it != s->drop_targets.end()) it->second->Unregister(x11::XidOf(window));
}

}  // namespace vidmora::platform
