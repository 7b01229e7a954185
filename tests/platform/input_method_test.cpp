// The input method with the X library's own compose tables (no input method
// server runs here): a dead key followed by a letter is a composition that
// arrives finished, in GBK, through WM_IME_COMPOSITION; opened at once or
// on a worker (InstallInputMethodSoon).
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/keysym.h>


#include "platform/input_method.h"
#include "tests/support/ui_fixture.h"
#include "text/encoding.h"

namespace vidmora::platform {
namespace {

using namespace std::chrono_literals;

class InputMethodTest : public testing::UiTest, public ::testing::WithParamInterface<bool> {
protected:
    InputMethodTest() {
        // Give a free key the dead acute accent before our connection reads
        // the keyboard map.
        server_.Start();
        ::Display* d = server_.Connect();
        dead_key_ = testing::MapSpareKey(d, {XK_dead_acute});
        e_key_ = XKeysymToKeycode(d, XK_e);
        XSync(d, False);
        XCloseDisplay(d);
        xmodifiers_.Set("@im=none");
    }
    void SetUp() override {
        UiTest::SetUp();
        ASSERT_NE(dead_key_, 0);
        if (GetParam()) {
            bool ready = false;
            InstallInputMethodSoon([&ready] { ready = true; });
            ASSERT_TRUE(RunUntil([&] { return ready; }, 3s));
        } else {
            ASSERT_TRUE(InstallInputMethod());
        }
        WindowOptions o;
        o.bounds = {100, 100, 300, 200};
        o.visible = true;
        o.procedure = [this](Window& w, Message m, WParam wp, LParam lp) -> LResult {
            if (m == WM_IME_COMPOSITION && (lp & GCS_RESULTSTR)) compositions_.push_back(TakeCompositionResult(w));
            if (m == WM_CHAR) chars_ += static_cast<char>(wp);
            return DefaultWindowProcedure(w, m, wp, lp);
        };
        window_ = MakeWindow(o);
        MovePointer(200, 200);
        Settle(200ms);
    }
    void Tap(int keycode) {
        XTestFakeKeyEvent(input_, keycode, True, CurrentTime);
        XTestFakeKeyEvent(input_, keycode, False, CurrentTime);
        XSync(input_, False);
    }

    vidmora::testing::EnvironmentGuard xmodifiers_{"XMODIFIERS"};
    int dead_key_ = 0;
    int e_key_ = 0;
    Window* window_ = nullptr;
    std::vector<std::string> compositions_;
    std::string chars_;
};

TEST_P(InputMethodTest, FinishedCompositionArrivesInGbkAndPlainKeysAsCharacters) {
    Tap(dead_key_);
    Tap(e_key_);
    ASSERT_TRUE(RunUntil([&] { return !compositions_.empty(); }, 3s));
    EXPECT_EQ(compositions_, std::vector<std::string>{Gbk("é")});
    EXPECT_EQ(chars_, "");

    Tap(e_key_);
    ASSERT_TRUE(RunUntil([&] { return !chars_.empty(); }, 3s));
    EXPECT_EQ(chars_, "e");
    EXPECT_EQ(compositions_.size(), 1u);
}

TEST_P(InputMethodTest, SwitchedOffTheKeysArriveUnconverted) {
    SetInputMethodEnabled(*window_, false);
    EXPECT_FALSE(InputMethodEnabled(*window_));
    Tap(dead_key_);
    Tap(e_key_);
    ASSERT_TRUE(RunUntil([&] { return !chars_.empty(); }, 3s));
    EXPECT_EQ(chars_, "e");
    EXPECT_TRUE(compositions_.empty());

    SetInputMethodEnabled(*window_, true);
    chars_.clear();
    Tap(dead_key_);
    Tap(e_key_);
    ASSERT_TRUE(RunUntil([&] { return !compositions_.empty(); }, 3s));
    EXPECT_EQ(compositions_.back(), Gbk("é"));
}

INSTANTIATE_TEST_SUITE_P(OpenedAtOnceOrOnAWorker, InputMethodTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Soon" : "AtOnce"; });

// A connection that closes while the compose tables are still being read
// waits for the worker, and the caller is never told of an input method
// that went with it.
class InputMethodGoneTest : public testing::UiTest {};

TEST_F(InputMethodGoneTest, ConnectionClosedDuringTheOpenDropsTheReadyCall) {
    vidmora::testing::EnvironmentGuard xmodifiers("XMODIFIERS");
    xmodifiers.Set("@im=none");
    bool ready = false;
    InstallInputMethodSoon([&ready] { ready = true; });
    display_.reset();
    PumpFor(200ms);
    EXPECT_FALSE(ready);
}

}  // namespace
}  // namespace vidmora::platform
