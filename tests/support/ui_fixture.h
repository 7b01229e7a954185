// A UI loop and a display connection per test on an X server of the test's
// own, windows that record their messages, and real input through the XTEST
// extension. Platform tests and toolkit tests on real windows build on it.
#pragma once

// GoogleTest before Xlib: Xlib's macros (None, Bool) break its headers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/display_connection.h"
#include "platform/event_loop.h"
#include "platform/window.h"
#include "platform/x11_internal.h"
#include "tests/support/x_server.h"

namespace vidmora::platform::testing {

struct Received {
  Message message;
  WParam wparam;
  LParam lparam;
};

// Records every message a window gets, then lets the default procedure run.
class Recorder {
 public:
  WindowProcedure Procedure() {
    return [this](Window& w, Message m, WParam wp, LParam lp) -> LResult {
      log.push_back({m, wp, lp});
      if (m == WM_PAINT) paint_areas.push_back(*reinterpret_cast<Rect*>(lp));
      return DefaultWindowProcedure(w, m, wp, lp);
    };
  }
  int Count(Message m) const {
    int n = 0;
    for (const auto& r : log) n += r.message == m;
    return n;
  }
  const Received* Last(Message m) const {
    for (auto it = log.rbegin(); it != log.rend(); ++it) {
      if (it->message == m) return &*it;
    }
    return nullptr;
  }
  std::vector<Message> Only(std::initializer_list<Message> wanted) const {
    std::vector<Message> out;
    for (const auto& r : log) {
      for (Message m : wanted) {
        if (r.message == m) out.push_back(m);
      }
    }
    return out;
  }
  std::vector<Received> log;
  std::vector<Rect> paint_areas;
};

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loop_ = std::make_unique<EventLoop>();
    std::string error;
    // Our own server when we can have one; else the one we were given.
    server_.Start();
    display_ = DisplayConnection::Open(*loop_, &error, server_.Running() ? server_.Name().c_str() : nullptr);
    ASSERT_TRUE(display_) << error;
    input_ = server_.Connect();
    ASSERT_NE(input_, nullptr);
    int event_base, error_base, major, minor;
    ASSERT_TRUE(XTestQueryExtension(Dpy(), &event_base, &error_base, &major, &minor))
        << "the X server lacks XTEST";
    // Start every test with the pointer parked in a corner and no button held.
    MovePointer(1279, 1023);
  }

  void TearDown() override {
    windows_.clear();
    recorders_.clear();
    display_.reset();
    loop_.reset();
    if (input_) XCloseDisplay(input_);
    input_ = nullptr;
  }

  ::Display* Dpy() { return x11::GetDisplay(); }
  ::Window Xid(Window& w) { return x11::XidOf(w); }

  Recorder& NewRecorder() { return recorders_.emplace_back(); }

  Window* MakeWindow(WindowOptions options, Recorder* recorder = nullptr) {
    if (recorder) options.procedure = recorder->Procedure();
    std::string error;
    auto w = Window::Create(options, &error);
    EXPECT_TRUE(w) << error;
    windows_.push_back(std::move(w));
    return windows_.back().get();
  }

  // A visible top-level window at `bounds` (other options as given), once
  // the server has shown it.
  Window& ShownWindow(Rect bounds, WindowOptions options = {}, Recorder* recorder = nullptr) {
    options.bounds = bounds;
    options.visible = true;
    Window& window = *MakeWindow(std::move(options), recorder);
    Settle(std::chrono::milliseconds(100));
    return window;
  }

  // Runs the loop until done() holds; false after the time-out.
  bool RunUntil(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(3)) {
    return loop_->RunUntil(done, timeout);
  }
  // Runs the loop for a while, whatever happens.
  void PumpFor(std::chrono::milliseconds time) {
    loop_->RunUntil([] { return false; }, time);
  }
  // Waits until the server has handled everything and lets the loop handle
  // what it sent back within a short while.
  void Settle(std::chrono::milliseconds time = std::chrono::milliseconds(50)) {
    XSync(Dpy(), False);
    PumpFor(time);
  }

  // Input goes through the test's own connection to the server, so that a
  // sync of it (Settle) also waits for the input to be handled.
  void MovePointer(int x, int y) {
    XTestFakeMotionEvent(Dpy(), DefaultScreen(Dpy()), x, y, CurrentTime);
    XSync(Dpy(), False);
  }
  void Button(unsigned button, bool down, unsigned long delay_ms = CurrentTime) {
    XTestFakeButtonEvent(Dpy(), button, down, delay_ms);
    // Flush, not sync: a round trip per press lets a loaded machine stretch
    // a quick double click past the double-click time. The server still
    // handles the fake events in the order they were sent.
    XFlush(Dpy());
  }
  void Click(unsigned button = 1) {
    Button(button, true);
    Button(button, false);
  }
  // One press or release of the left button, handled by the server on return.
  void LeftButton(bool press) {
    Button(1, press);
    XSync(Dpy(), False);
  }
  void Key(KeySym keysym, bool down) {
    KeyCode code = XKeysymToKeycode(Dpy(), keysym);
    XTestFakeKeyEvent(Dpy(), code, down, CurrentTime);
    XSync(Dpy(), False);
  }
  void Tap(KeySym keysym) {
    Key(keysym, true);
    Key(keysym, false);
  }

  TestXServer server_;
  std::unique_ptr<EventLoop> loop_;
  std::unique_ptr<DisplayConnection> display_;
  // A second connection of the test's own, for input that must come from
  // another client (an input method's view of the keyboard, for one).
  ::Display* input_ = nullptr;
  std::vector<std::unique_ptr<Window>> windows_;
  std::deque<Recorder> recorders_;  // outlive the windows that log into them
};

}  // namespace vidmora::platform::testing
