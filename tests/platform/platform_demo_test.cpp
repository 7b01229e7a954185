// The demo program driven by xdotool, as a person would drive it: what it
// prints must match the input.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>

#include "platform/path_lookup.h"
#include "platform/process.h"
#include "tests/support/x_server.h"

namespace vidmora::platform::testing {
namespace {

using ::testing::HasSubstr;

class DemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!FindOnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    ASSERT_TRUE(server_.Start()) << "cannot start Xvfb";
    output_ = Pipe::Create();
    SpawnOptions options;
    options.stdout_fd = output_->write.get();
    options.environment = {"DISPLAY=" + server_.Name()};
    std::string error;
    auto demo = SpawnProcess({PLATFORM_DEMO_PATH}, options, &error);
    ASSERT_TRUE(demo) << error;
    demo_ = std::move(*demo);
    output_->write.reset();
    ASSERT_TRUE(WaitFor("ready top=")) << text_;
  }

  // Reads the demo's output until `wanted` appears after `from`.
  bool WaitFor(const std::string& wanted, int timeout_ms = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (text_.find(wanted, from_) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      pollfd p{output_->read.get(), POLLIN, 0};
      if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
      char buf[4096];
      ssize_t n = ::read(output_->read.get(), buf, sizeof buf);
      if (n <= 0) return false;
      text_.append(buf, static_cast<std::size_t>(n));
    }
    from_ = text_.find(wanted, from_) + wanted.size();
    return true;
  }

  void Xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    SpawnOptions options;
    options.environment = {"DISPLAY=" + server_.Name()};
    auto tool = SpawnProcess(args, options);
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->Wait(), 0);
  }

  TestXServer server_;
  std::optional<Pipe> output_;
  Process demo_;
  std::string text_;
  std::size_t from_ = 0;
};

TEST_F(DemoTest, ClicksKeysAndTimersShowUpAsMessages) {
  // The panel is at (50, 50) inside the window at (100, 100).
  Xdotool({"mousemove", "--sync", "175", "160"});
  Xdotool({"click", "1"});
  EXPECT_TRUE(WaitFor("panel WM_LBUTTONDOWN w=1 x=25 y=10")) << text_;
  EXPECT_TRUE(WaitFor("panel WM_LBUTTONUP w=0 x=25 y=10")) << text_;

  // Two quick clicks on the window itself: a press, then a double click.
  Xdotool({"mousemove", "--sync", "120", "120"});
  Xdotool({"click", "--repeat", "2", "--delay", "50", "1"});
  EXPECT_TRUE(WaitFor("top WM_LBUTTONDOWN w=1 x=20 y=20")) << text_;
  EXPECT_TRUE(WaitFor("top WM_LBUTTONDBLCLK w=1 x=20 y=20")) << text_;

  Xdotool({"key", "t"});
  EXPECT_TRUE(WaitFor("top WM_KEYDOWN w=84")) << text_;
  EXPECT_TRUE(WaitFor("top WM_CHAR w=116")) << text_;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(WaitFor("top WM_TIMER w=1")) << text_;

  Xdotool({"key", "Escape"});
  EXPECT_TRUE(WaitFor("quit")) << text_;
  EXPECT_EQ(demo_.Wait(), 0);
  // Destroying the window at the end reaches the panel after the window.
  EXPECT_THAT(text_.substr(text_.find("quit")), HasSubstr("top WM_DESTROY"));
  EXPECT_LT(text_.find("top WM_DESTROY", text_.find("quit")),
            text_.find("panel WM_DESTROY", text_.find("quit")));
}

TEST_F(DemoTest, ClosingTheXServerEndsTheDemoCleanly) {
  server_.process().Kill();
  server_.process().Wait();
  // The demo leaves its loop with exit code 1 instead of dying inside Xlib.
  const auto start = std::chrono::steady_clock::now();
  std::optional<int> code;
  while (!(code = demo_.TryWait()) && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
    ::poll(nullptr, 0, 10);
  }
  ASSERT_TRUE(code) << "the demo hung after losing its X server";
  EXPECT_EQ(*code, 1);
  EXPECT_TRUE(WaitFor("quit", 1000)) << text_;
}

}  // namespace
}  // namespace vidmora::platform::testing
