// A lost X connection ends the loop cleanly instead of exiting from inside
// Xlib. The test runs its own X server, so it can take it away.

#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>

#include "platform/display_connection.h"
#include "platform/event_loop.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/window.h"
#include "tests/support/x_server.h"

namespace vidmora::platform {
namespace {

using std::chrono::milliseconds;

TEST(LostDisplayTest, ServerGoingAwayEndsTheLoopAndLaterCallsDoNothing) {
  testing::TestXServer x;
  if (!x.Start("640x480x24")) GTEST_SKIP() << "cannot start a private Xvfb";
  Process& server = x.process();
  const std::string* name = &x.Name();
  EventLoop loop;
  std::string error;
  auto display = DisplayConnection::Open(loop, &error, name->c_str());
  ASSERT_TRUE(display) << error;
  WindowOptions o;
  o.visible = true;
  auto window = Window::Create(o, &error);
  ASSERT_TRUE(window) << error;
  loop.RunUntil([] { return false; }, milliseconds(50));

  loop.AddTimer(milliseconds(50), milliseconds(0), [&] { server.Kill(); });
  // A timer that keeps the window busy, as a program would.
  loop.AddTimer(milliseconds(10), milliseconds(10), [&] { window->Invalidate(); });
  const auto start = std::chrono::steady_clock::now();
  bool ended = false;
  loop.AddTimer(milliseconds(5000), milliseconds(0), [&] { loop.Quit(99); });
  int code = loop.Run();
  ended = code == 1;
  EXPECT_TRUE(ended) << "exit code " << code;
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(4000));
  EXPECT_TRUE(display->Lost());
  // Everything after the loss is a harmless no-op.
  window->Move(10, 10);
  window->Show();
  window->Invalidate();
  window->UpdateNow();
  window.reset();
  display.reset();
  server.Wait();
}

TEST(LostDisplayTest, NoServerAtAllIsReported) {
  EventLoop loop;
  std::string error;
  auto display = DisplayConnection::Open(loop, &error, ":987");
  EXPECT_FALSE(display);
  EXPECT_NE(error.find(":987"), std::string::npos);
}

}  // namespace
}  // namespace vidmora::platform
