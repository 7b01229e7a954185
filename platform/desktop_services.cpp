// The process-wide clipboard and drop targets behind clipboard_text.h and
// file_drop.h, kept per display connection and fed by raw event filters.
#include <map>
#include <memory>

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
        drop_targets.clear();
        clipboard.reset();
    }

    ::Display* display;
    std::unique_ptr<Clipboard> clipboard;
    std::map<WindowHandle, std::unique_ptr<DropTarget>> drop_targets;  // by top-level

private:
    bool HandleEvent(XEvent& e) {
        if (clipboard && clipboard->HandleEvent(e)) return true;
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

std::string GetClipboardText() {
    Clipboard* clipboard = CurrentClipboard();
    return clipboard ? clipboard->GetText() : std::string();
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
