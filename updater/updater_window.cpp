/*
 * Builds the updater's borderless window: a status label, a hidden confirm button, four status-bar
 * labels and a progress bar, and implements UpdaterView over them. RunModal wraps end_program so
 * that the modal loop ends when the program ends for the replacement, then creates the session and
 * runs the event loop until then or until the window dies. The one-second timer and the confirm
 * button reach the session only while session_ is set.
 */
#include "updater/updater_window.h"

#include "text/encoding.h"

namespace vidmora::updater {

namespace {

// The status bar at (0, 135), 348 × 20, cut into four equal parts.
constexpr int kStatusBarLeft = 0;
constexpr int kStatusBarTop = 135;
constexpr int kStatusBarWidth = 348;
constexpr int kStatusBarHeight = 20;

constexpr int kConfirmLeft = 268;
constexpr int kConfirmTop = 118;
constexpr int kConfirmWidth = 76;
constexpr int kConfirmHeight = 22;
constexpr toolkit::Argb kConfirmColour = 0xFF0060C0;

}  // namespace

std::string UpdaterCaption(const std::string& home_page_host) { return "修复及更新 官方首页:" + home_page_host; }

UpdaterWindow::UpdaterWindow(platform::EventLoop& loop, const std::string& home_page_host, platform::Window* owner)
    : loop_(loop) {
    platform::WindowOptions options;
    options.owner = owner;
    options.bounds = kUpdaterBounds;
    // The title is passed as GBK text, while the controls get UTF-16.
    options.title = Utf8ToGbkText(UpdaterCaption(home_page_host));
    options.kind = platform::WindowKind::kNormal;
    options.borderless = true;
    window_ = platform::Window::Create(options);
    // If creation fails, construction stops here: ok() is false and RunModal returns at once.
    if (!window_) return;
    port_ = std::make_unique<toolkit::PlatformWindowPort>(*window_);
    toolkit::AttachOptions attach;
    attach.colour = 0xF0F0F0;
    attach.frame_flags = toolkit::kFrameCaption | toolkit::kFrameClose;
    attach.resizable = false;
    attach.defer_first_show = false;
    host_.Attach(*port_, attach);

    status_.CreateLabel(port_.get(), 4, 124, 216, 16, Utf8ToU16(kCheckingText));
    // 348 / 4 gives 87 pixels per part, so the parts start at x 0, 87, 174 and 261.
    const int part_width = kStatusBarWidth / kStatusParts;
    for (int part = 0; part < kStatusParts; ++part) {
        parts_[part].CreateLabel(port_.get(), kStatusBarLeft + part * part_width, kStatusBarTop, part_width,
                                 kStatusBarHeight, u"");
    }
    // The confirm button sits right of the status line, drawn as its text
    // in the link colour on the window's grey.
    confirm_.CreateButton(port_.get(), kConfirmLeft, kConfirmTop, kConfirmWidth, kConfirmHeight,
                          Utf8ToU16(kConfirmButtonText),
                          {.text_colour = kConfirmColour, .visibility = toolkit::Visibility::kHidden});
    confirm_.SetEventHandler(toolkit::EvClick, [this] {
        // session_ is null outside RunModal, so a click then does nothing.
        if (session_) session_->Confirm();
    });
    // The range 0..100 matches what ProgressPercent returns.
    progress_.CreateProgress(port_.get(), -2, 138, 365, 22, {.position = 0, .minimum = 0, .maximum = 100});
    status_text_ = Utf8ToU16(kCheckingText);
    window_->Show();
}

UpdaterWindow::~UpdaterWindow() {
    // The timer stops first, so no Tick reaches a session that is being destroyed, and the session
    // goes before the controls it shows itself through.
    SetTimerRunning(false);
    session_.reset();
    if (window_ && window_->IsAlive()) window_->Destroy();
    host_.Detach();
    port_.reset();
}

void UpdaterWindow::RunModal(UpdatePaths paths, UpdaterHooks hooks, const TextList& version_info) {
    if (!ok()) return;
    // Ending the program for the replacement also ends this modal loop.
    auto end_program = hooks.end_program;
    // ending_ is set before the caller's hook runs, so RunUntil's condition sees it on its next
    // check.
    hooks.end_program = [this, end_program] {
        ending_ = true;
        if (end_program) end_program();
    };
    session_ = std::make_unique<UpdaterSession>(*this, std::move(paths), std::move(hooks));
    session_->Open(version_info);
    // The loop also ends when the user closes the window, which kills it.
    loop_.RunUntil([this] { return ending_ || !window_->IsAlive(); });
    // Close runs only when the user ended the window; after the replacement started, finished_
    // would make it do nothing anyway.
    if (!ending_) session_->Close();
    SetTimerRunning(false);
    // The session is gone when RunModal returns, so session() is null again.
    session_.reset();
}

void UpdaterWindow::ShowStatus(const std::string& text) {
    status_text_ = Utf8ToU16(text);
    status_.Caption(status_text_);
}

void UpdaterWindow::ShowStatusPart(int part, const std::string& text) { parts_.at(part).Caption(Utf8ToU16(text)); }

void UpdaterWindow::ShowProgress(int position) { progress_.Position(position); }

void UpdaterWindow::ShowConfirmButton(bool shown) { confirm_.Visible(shown); }

void UpdaterWindow::SetTimerRunning(bool running) {
    // A call that asks for the current state does nothing, so at most one timer exists; a timer_
    // of 0 means none.
    if (running == (timer_ != 0)) return;
    if (running) {
        timer_ = loop_.AddTimer(std::chrono::seconds(1), std::chrono::seconds(1), [this] {
            if (session_) session_->Tick();
        });
    } else {
        loop_.CancelTimer(timer_);
        timer_ = 0;
    }
}

}  // namespace vidmora::updater
