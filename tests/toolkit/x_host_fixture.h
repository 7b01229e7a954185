// A host window attached to a real X window, driven by real input through
// xdotool. It builds on the shared UI fixture: the loop, the display
// connection and an X server of the test's own come from there.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/display_connection.h"
#include "platform/event_loop.h"
#include "platform/process.h"
#include "platform/window.h"
#include "tests/support/ui_fixture.h"
#include "tests/toolkit/test_controls.h"
#include "toolkit/core/host_window.h"
#include "toolkit/core/platform_window_port.h"

namespace vidmora::toolkit::testing {

class XHostTest : public platform::testing::UiTest {
protected:
    static constexpr int kLeft = 100, kTop = 100, kWidth = 400, kHeight = 300;

    struct SeenMessage {
        unsigned message;
        platform::WParam wparam;
    };

    void SetUp() override {
        // Real input moves the one pointer of a server: each test drives an
        // X server of its own, so tests running beside it are not disturbed.
        // The shared fixture parks the pointer in a corner.
        UiTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(server_.Running()) << "Xvfb did not start";
    }

    void Open(AttachOptions options, WindowStyles styles = {}) {
        platform::WindowOptions o;
        o.bounds = {kLeft, kTop, kWidth, kHeight};
        o.borderless = true;
        o.visible = true;
        o.double_clicks = true;
        o.title = "toolkit test";
        o.procedure = [this](platform::Window& w, platform::Message m, platform::WParam wp,
                             platform::LParam lp) {
            seen.push_back({m, wp});
            return platform::DefaultWindowProcedure(w, m, wp, lp);
        };
        std::string error;
        window_ = platform::Window::Create(o, &error);
        ASSERT_TRUE(window_) << error;
        port_ = std::make_unique<PlatformWindowPort>(*window_, styles);
        host_ = std::make_unique<HostWindow>();
        if (!options.colour) options.colour = 0x303030;
        ASSERT_TRUE(host_->Attach(*port_, options));
        host_->compositor().Present();
        ASSERT_TRUE(PumpUntil([&] { return window_->IsVisible(); }));
        Settle();
    }

    void TearDown() override {
        boxes.clear();
        host_.reset();
        port_.reset();
        window_.reset();
        UiTest::TearDown();
    }

    // Real input through xdotool on the test's own X server. While it works
    // the loop either waits, so the window sees the input afterwards, or
    // runs, for input that a nested loop of the window (a move) has to see
    // as it happens.
    enum class WhileInput { kWait, kPump };
    bool RunXdotool(std::vector<std::string> args, WhileInput mode) {
        args.insert(args.begin(), "xdotool");
        platform::SpawnOptions options;
        options.environment = {"DISPLAY=" + server_.Name()};
        auto child = platform::SpawnProcess(args, options);
        if (!child) return false;
        std::optional<int> status;
        if (mode == WhileInput::kWait) {
            status = child->Wait();
        } else {
            // The child's end wakes nothing in the loop: look every 20 ms.
            platform::TimerId tick =
                loop_->AddTimer(std::chrono::milliseconds(20), std::chrono::milliseconds(20), [] {});
            PumpUntil([&] { return (status = child->TryWait()).has_value(); }, 10000);
            loop_->CancelTimer(tick);
            Settle();
        }
        return status && *status == 0;
    }
    bool Xdotool(std::vector<std::string> args) { return RunXdotool(std::move(args), WhileInput::kWait); }
    bool XdotoolWhilePumping(std::vector<std::string> args) {
        return RunXdotool(std::move(args), WhileInput::kPump);
    }

    BoxControl& Box(RectF bounds, ControlKind kind = ControlKind::kTextLabel, Argb colour = 0xFF4477AA) {
        auto& box = boxes.emplace_back(std::make_unique<BoxControl>(colour));
        EXPECT_NE(box->Create(port_.get(), bounds, kind), 0u);
        return *box;
    }

    template <class Pred>
    bool PumpUntil(Pred pred, int timeout_ms = 3000) {
        return RunUntil(pred, std::chrono::milliseconds(timeout_ms));
    }
    void Settle(int ms = 60) {
        display_->Sync();
        PumpFor(std::chrono::milliseconds(ms));
    }
    // Real input at a point of the window's client area.
    // The helpers below let the window handle their input before they return.
    void MoveTo(int x, int y) {
        Xdotool({"mousemove", std::to_string(kLeft + x), std::to_string(kTop + y)});
        Settle();
    }
    void Press() {
        Xdotool({"mousedown", "1"});
        Settle();
    }
    void Release() {
        Xdotool({"mouseup", "1"});
        Settle();
    }
    // A whole click, done before the window sees its press: a press that
    // starts a move or size loop finds the button up and ends at once.
    void ClickAt(int x, int y) {
        Xdotool({"mousemove", std::to_string(kLeft + x), std::to_string(kTop + y), "click", "1"});
        Settle();
    }
    void Key(const std::string& keys) {
        Xdotool({"key", "--clearmodifiers", keys});
        Settle();
    }
    int Count(unsigned message, platform::WParam wparam) const {
        int n = 0;
        for (const auto& s : seen) n += s.message == message && s.wparam == wparam;
        return n;
    }

    std::vector<std::unique_ptr<BoxControl>> boxes;
    std::vector<SeenMessage> seen;  // messages that reached the window's own procedure
    std::unique_ptr<platform::Window> window_;
    std::unique_ptr<PlatformWindowPort> port_;
    std::unique_ptr<HostWindow> host_;
};

}  // namespace vidmora::toolkit::testing
