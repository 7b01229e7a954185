// The client's own server, with the real server program: a refused link
// starts it and connects to it; a port held by another program and a server
// that is not installed are told apart in the notice, and the link keeps
// trying either way.
#include "source/server_autostart.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/event_loop.h"
#include "source/tcp_link_transport.h"
#include "tests/support/loopback.h"
#include "tests/support/poll_until.h"
#include "tests/support/temp_dir.h"
#include "text/encoding.h"

namespace vidmora {
namespace {

using namespace std::chrono_literals;

struct AutostartFixture : ::testing::Test {
    platform::EventLoop loop;
    AppSeams seams;
    std::vector<std::string> notices;  // UTF-8
    int closed = 0;
    testing::TempDir library{"vidmora-autostart"};
    std::uint16_t linkPort = testing::RefusingPort();
    std::uint16_t httpPort = testing::RefusingPort();

    void SetUp() override {
        seams.showNotice = [this](const Text& t) { notices.push_back(GbkToUtf8(t)); };
        seams.closeNotice = [this] { ++closed; };
    }
    // The real server on the test's ports, ending 2 s (0.034 min) after its last client.
    ServerAutostart::Starter RealServer() {
        return [this](const UserSettings&, std::function<void()> listening) {
            ListeningWatch watch;
            watch.port = linkPort;
            watch.onListening = std::move(listening);
            return LaunchServer({VIDMORA_SERVER_BINARY, "--library", library.path(), "--port",
                                 std::to_string(linkPort), "--http-port", std::to_string(httpPort),
                                 "--no-streaming", "--quiet", "--exit-when-idle", "0.034"},
                                1500ms, {}, watch);
        };
    }
    // Connects are counted (on the link's worker) to see the link keep trying.
    std::atomic<int> attempts{0};
    void Link(ServerLink& link, ServerLink::ReconnectDelays delays = {100ms, 400ms}) {
        link.port = linkPort;
        link.reconnectDelays = delays;
        ConnectServer(
            link, seams,
            [this](const std::string& host, std::uint16_t port) {
                ++attempts;
                return ConnectTcpLink(host, port);
            },
            nullptr);
    }
    bool KeepsTrying() {
        const int before = attempts.load();
        return loop.RunUntil([&] { return attempts.load() >= before + 2; }, 5s);
    }
    bool Refused(std::uint16_t port) { return !testing::ConnectToLoopback(port); }
};

TEST_F(AutostartFixture, ARefusedLinkStartsTheServerAndConnectsToItThenTheIdleServerEnds) {
    {
        ServerLink link;
        ServerAutostart autostart(link, seams, UserSettings{}, RealServer());
        Link(link);
        ASSERT_TRUE(loop.RunUntil([&] { return link.Connected(); }, 15s));
        EXPECT_EQ(autostart.Starts(), 1);
        ASSERT_FALSE(notices.empty());
        EXPECT_EQ(notices.back(), "正在启动本地服务器…");
        EXPECT_EQ(closed, 1);  // connected: the starting notice goes
        // Connected, the server stays while it is idle for longer than its time.
        loop.RunUntil([] { return false; }, 3s);
        EXPECT_TRUE(link.Connected());
    }
    // The client has gone: the server ends by itself after its idle time.
    EXPECT_TRUE(testing::PollUntil([&] { return Refused(linkPort); }, 10s));
}

TEST_F(AutostartFixture, TheLinkConnectsOnceTheStartedServerListensNotAfterItsPause) {
    {
        ServerLink link;
        ServerAutostart autostart(link, seams, UserSettings{}, RealServer());
        Link(link, {60s, 60s});  // the pause alone would connect after a minute
        ASSERT_TRUE(loop.RunUntil([&] { return link.Connected(); }, 15s));
        EXPECT_EQ(autostart.Starts(), 1);
        EXPECT_EQ(attempts.load(), 2);  // the refused one, then the one to the started server
    }
    EXPECT_TRUE(testing::PollUntil([&] { return Refused(linkPort); }, 10s));
}

TEST_F(AutostartFixture, APortHeldByAnotherProgramIsSaidAndTheLinkKeepsTrying) {
    testing::LoopbackListener other;  // the HTTP port is held
    httpPort = other.port();
    ServerLink link;
    ServerAutostart autostart(link, seams, UserSettings{}, RealServer());
    Link(link);
    ASSERT_TRUE(loop.RunUntil(
        [&] { return !notices.empty() && notices.back() == "本地服务器的端口被其他程序占用,无法启动"; }, 15s));
    EXPECT_FALSE(link.Connected());
    EXPECT_EQ(autostart.Starts(), 1);
    EXPECT_TRUE(KeepsTrying());
}

TEST_F(AutostartFixture, ServerNotInstalledIsSaidAndSettingsCanForbidAStart) {
    testing::EnvironmentGuard path("PATH");
    path.Set("/nonexistent");
    {
        ServerLink link;
        ServerAutostart autostart(link, seams, UserSettings{});  // the real search: nothing found
        Link(link);
        ASSERT_TRUE(loop.RunUntil(
            [&] { return !notices.empty() && notices.back() == "未安装本地服务器 vidmora-server,请安装后再试"; },
            10s));
        EXPECT_TRUE(KeepsTrying());
    }
    notices.clear();
    ServerLink link;
    UserSettings no = ParseUserSettings("start-server = no\n").settings;
    ServerAutostart autostart(link, seams, no, RealServer());
    Link(link);
    ASSERT_TRUE(loop.RunUntil([&] { return link.WaitingToReconnect(); }, 5s));
    loop.RunUntil([] { return false; }, 500ms);
    EXPECT_EQ(autostart.Starts(), 0);
    EXPECT_FALSE(link.Connected());
}

}  // namespace
}  // namespace vidmora
