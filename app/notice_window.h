// The notice popup: one small borderless, partly transparent window with a
// text and a close button, the one place where the program shows a status
// or an error. There is at most one: a new text replaces the shown popup
// with a new one. It never closes by itself.
//
// Thread contract: UI thread only. Callers on other threads post to the UI
// thread first (the main window binds the seams that way).
#pragma once

#include <memory>

#include "platform/ui_thread.h"
#include "platform/window.h"
#include "text/text.h"
#include "toolkit/controls/image_button.h"
#include "toolkit/controls/text_label.h"
#include "toolkit/core/host_window.h"
#include "toolkit/core/platform_window_port.h"

namespace vidmora::app {

class NoticeWindow {
public:
    static constexpr int kWidth = 466;
    static constexpr int kHeight = 43;

    // `owner` is the window the popup stays above and is placed over.
    explicit NoticeWindow(platform::Window* owner = nullptr) : owner_(owner) {}
    ~NoticeWindow() { Close(); }
    NoticeWindow(const NoticeWindow&) = delete;
    NoticeWindow& operator=(const NoticeWindow&) = delete;

    void SetOwner(platform::Window* owner) { owner_ = owner; }
    // Destroys a shown popup and builds a new one with this text.
    void Show(const Text& text);
    // Destroys the popup at once, without its close animation; does nothing
    // when none is shown.
    void Close();

    bool IsShown() const { return window_ && window_->IsAlive(); }
    // The text of the popup shown last.
    const Text& text() const { return text_; }
    platform::Window* window() const { return window_.get(); }
    toolkit::ImageButton& closeButton() { return closeButton_; }

private:
    platform::Window* owner_;
    Text text_;
    // Declared in the order they are built; destroyed controls first.
    std::unique_ptr<platform::Window> window_;
    std::unique_ptr<toolkit::PlatformWindowPort> port_;
    std::unique_ptr<toolkit::HostWindow> host_;
    toolkit::TextLabel label_;
    toolkit::ImageButton closeButton_;
    // The popup shown now; Close renews it, so that a close posted for an
    // earlier popup leaves a newer one alone.
    platform::Lifetime shown_;
};

}  // namespace vidmora::app
