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

namespace vidmora::platform {
namespace {

using std::chrono::milliseconds;

// Starts Xvfb on a display number it picks itself; answers ":N".
std::optional<std::string> StartPrivateServer(Process* server) {
  if (FindProgram("Xvfb").empty()) return std::nullopt;
  auto pipe = Pipe::Create();
  SpawnOptions options;
  options.stdout_fd = pipe->write.get();
  auto child = SpawnProcess({"Xvfb", "-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten",
                             "tcp"},
                            options);
  pipe->write.reset();
  if (!child) return std::nullopt;
  std::string number;
  pollfd p{pipe->read.get(), POLLIN, 0};
  while (number.find('\n') == std::string::npos && ::poll(&p, 1, 10000) > 0) {
    char buf[16];
    ssize_t n = ::read(pipe->read.get(), buf, sizeof buf);
    if (n <= 0) break;
    number.append(buf, static_cast<std::size_t>(n));
  }
  if (number.find('\n') == std::string::npos) return std::nullopt;
  number.resize(number.find('\n'));
  *server = std::move(*child);
  return ":" + number;
}

TEST(LostDisplayTest, ServerGoingAwayEndsTheLoopAndLaterCallsDoNothing) {
  Process server;
  auto name = StartPrivateServer(&server);
  if (!name) GTEST_SKIP() << "cannot start a private Xvfb";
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
