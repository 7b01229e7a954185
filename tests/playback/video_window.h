// The UI loop, the display connection and a bare window whose child is the
// video panel, for tests that run the real player.
#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "platform/display_connection.h"
#include "platform/event_loop.h"
#include "platform/window.h"
#include "tests/support/x_server.h"

namespace vidmora::testing {

class VideoWindow {
public:
    // Null when there is no X display, with the reason in *error.
    static std::unique_ptr<VideoWindow> Open(std::string* error) {
        if (!std::getenv("DISPLAY")) return nullptr;
        auto w = std::unique_ptr<VideoWindow>(new VideoWindow);
        w->display_ = platform::testing::OpenSharedDisplay(w->loop_, error);
        if (!w->display_) return nullptr;
        platform::WindowOptions top;
        top.bounds = {0, 0, 640, 400};
        top.title = "vidmora test";
        top.visible = true;
        w->top_ = platform::Window::Create(top, error);
        platform::WindowOptions panel;
        panel.parent = w->top_.get();
        panel.bounds = {0, 0, 640, 400};
        panel.visible = true;
        w->panel_ = platform::Window::Create(panel, error);
        if (!w->top_ || !w->panel_) return nullptr;
        w->display_->Sync();
        return w;
    }
    ~VideoWindow() {
        panel_.reset();
        top_.reset();
        display_.reset();
    }

    unsigned long Id() const { return static_cast<unsigned long>(panel_->Handle()); }
    platform::EventLoop& Loop() { return loop_; }
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        return loop_.RunUntil(done, timeout);
    }
    void RunFor(std::chrono::milliseconds time) { loop_.RunUntil([] { return false; }, time); }

private:
    VideoWindow() = default;
    platform::EventLoop loop_;
    std::unique_ptr<platform::DisplayConnection> display_;
    std::unique_ptr<platform::Window> top_;
    std::unique_ptr<platform::Window> panel_;
};

}  // namespace vidmora::testing
