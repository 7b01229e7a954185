// A UI loop and display connection on a private X server, with real input
// injected through XTEST from a second connection.
#pragma once

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "platform/display_connection.h"
#include "platform/event_loop.h"
#include "platform/window.h"
#include "platform/x11_internal.h"
#include "tests/platform/own_x_server.h"

namespace vidmora::platform::testing {

class Layer2UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        loop_ = std::make_unique<EventLoop>();
        std::string error;
        connection_ = DisplayConnection::Open(*loop_, &error, server_.Name().c_str());
        ASSERT_TRUE(connection_) << error;
        input_ = server_.Connect();
        ASSERT_NE(input_, nullptr);
        MovePointer(1279, 1023);
    }
    void TearDown() override {
        windows_.clear();
        connection_.reset();
        loop_.reset();
        if (input_) XCloseDisplay(input_);
    }

    ::Display* Dpy() { return x11::GetDisplay(); }
    ::Window Xid(Window& w) { return x11::XidOf(w); }

    Window& MakeWindow(WindowOptions options) {
        std::string error;
        auto w = Window::Create(options, &error);
        EXPECT_TRUE(w) << error;
        windows_.push_back(std::move(w));
        return *windows_.back();
    }

    void MovePointer(int x, int y) {
        XTestFakeMotionEvent(input_, 0, x, y, CurrentTime);
        XSync(input_, False);
    }
    void LeftButton(bool press) {
        XTestFakeButtonEvent(input_, 1, press ? True : False, CurrentTime);
        XSync(input_, False);
    }
    // Runs the loop until done() holds, for at most `timeout`.
    bool RunUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        return loop_->RunUntil(done, timeout);
    }
    // Lets the loop handle what the server sends back within a short while.
    void Settle(std::chrono::milliseconds time = std::chrono::milliseconds(100)) {
        XSync(Dpy(), False);
        loop_->RunUntil([] { return false; }, time);
    }

    OwnXServer server_;
    std::unique_ptr<EventLoop> loop_;
    std::unique_ptr<DisplayConnection> connection_;
    ::Display* input_ = nullptr;
    std::vector<std::unique_ptr<Window>> windows_;
};

}  // namespace vidmora::platform::testing
