// The updater window: 370 × 196 at (50, 50), captioned with the maker's home
// page host, a status label, a confirm button (shown while the session asks
// whether to update), a status bar of four parts (size, speed, amount done,
// percent), a progress bar and the one-second timer that refreshes them. It shows what its UpdaterSession tells it and runs modally until it
// is closed or the program ends for the replacement.
//
// Thread contract: the window belongs to the UI thread and needs the
// program's event loop and display connection; the toolkit must have been
// started (ToolkitStartup).
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "platform/event_loop.h"
#include "platform/window.h"
#include "toolkit/controls/image_button.h"
#include "toolkit/controls/progress_bar.h"
#include "toolkit/controls/text_label.h"
#include "toolkit/core/host_window.h"
#include "toolkit/core/platform_window_port.h"
#include "updater/updater_session.h"

namespace vidmora::updater {

inline constexpr platform::Rect kUpdaterBounds{50, 50, 370, 196};

// "修复及更新 官方首页:" and the host (UTF-8).
std::string UpdaterCaption(const std::string& home_page_host);

class UpdaterWindow : public UpdaterView {
public:
    // Creates the window and its controls; `ok()` says whether it worked.
    UpdaterWindow(platform::EventLoop& loop, const std::string& home_page_host,
                  platform::Window* owner = nullptr);
    ~UpdaterWindow() override;
    UpdaterWindow(const UpdaterWindow&) = delete;
    UpdaterWindow& operator=(const UpdaterWindow&) = delete;

    bool ok() const { return window_ != nullptr; }

    // Opens the session on the version record and runs until the window is
    // closed (the session then brings the main window back) or the program
    // is ending.
    void RunModal(UpdatePaths paths, UpdaterHooks hooks, const TextList& version_info);

    // The session, while RunModal runs (for tests driving the window).
    UpdaterSession* session() { return session_.get(); }
    platform::Window* window() { return window_.get(); }
    const std::u16string& status_text() const { return status_text_; }
    std::u16string status_part(int part) { return parts_.at(part).Caption(); }
    int progress() { return progress_.Position(); }
    bool timer_running() const { return timer_ != 0; }
    toolkit::ImageButton& confirm_button() { return confirm_; }

    // UpdaterView.
    void ShowStatus(const std::string& text) override;
    void ShowStatusPart(int part, const std::string& text) override;
    void ShowProgress(int position) override;
    void SetTimerRunning(bool running) override;
    void ShowConfirmButton(bool shown) override;

private:
    platform::EventLoop& loop_;
    std::unique_ptr<platform::Window> window_;
    std::unique_ptr<toolkit::PlatformWindowPort> port_;
    toolkit::HostWindow host_;
    toolkit::TextLabel status_;
    toolkit::ImageButton confirm_;
    std::array<toolkit::TextLabel, kStatusParts> parts_;
    toolkit::ProgressBar progress_;
    std::u16string status_text_;
    platform::TimerId timer_ = 0;
    std::unique_ptr<UpdaterSession> session_;
    bool ending_ = false;
};

}  // namespace vidmora::updater
