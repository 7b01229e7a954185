// The client's whole play chain in this process (the client wiring, a real
// window and the real player) against a slow server: the link answer and the
// redirect each take two seconds. The UI loop keeps turning meanwhile, and
// the notices and the play start come in their usual order.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/client_wiring.h"
#include "platform/display_connection.h"
#include "platform/event_loop.h"
#include "base/broken_pipes.h"
#include "tests/support/slow_server.h"
#include "tests/support/x_server.h"
#include "text/encoding.h"

namespace vidmora {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kClip = VIDMORA_SOURCE_DIR "/tests/fixtures/clip-sound.mp4";

TEST(ClientChain, AgainstASlowServerTheLoopKeepsTurningAndTheStepsKeepTheirOrder) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    IgnoreBrokenPipes();
    platform::EventLoop loop;
    std::string error;
    const auto display = platform::testing::OpenSharedDisplay(loop, &error);
    ASSERT_TRUE(display) << error;
    testing::SlowRedirect redirect(kClip);
    testing::PrivateConfigHome config;  // the link secret of this test alone
    testing::SlowLinkPeer peer(redirect.PlayAddress());
    auto client = ClientWiring::Open({640, 400, "127.0.0.1", peer.Port()});
    ASSERT_TRUE(client);

    std::vector<std::string> events;
    client->onNotice = [&](const Text& t) { events.push_back("notice " + GbkToUtf8(t)); };
    auto play = client->seams.startPlaySession;
    client->seams.startPlaySession = [&, play](int quality) {
        events.push_back("play session " + std::to_string(quality));
        play(quality);
    };
    client->seams.hideSourcePanel = [&] { events.push_back("launched " + client->player().LastArgv().back()); };
    bool output = false;
    client->onPlayerOutput = [&] { output = true; };

    auto last = Clock::now();
    Clock::duration longest{};
    loop.AddTimer(1ms, 1ms, [&] {
        const auto now = Clock::now();
        longest = std::max(longest, now - last);
        last = now;
    });

    client->Start();
    ASSERT_TRUE(loop.RunUntil([&] { return !client->link.Connecting(); }, 10s));
    ASSERT_TRUE(client->link.Connected());
    const auto start = Clock::now();
    last = start;
    longest = {};
    client->PlayLink("http://example.invalid/film.mkv");
    ASSERT_TRUE(loop.RunUntil([&] { return output; }, 30s));
    EXPECT_GE(Clock::now() - start, 4s);  // both waits were real
    // Far below either wait: a loaded machine may delay a turn now and then,
    // never by a request's length.
    EXPECT_LT(longest, 500ms);
    EXPECT_EQ(events, (std::vector<std::string>{"notice 开始分析视频来源信息,用于加速视频播放...", "play session 1",
                                                "launched " + kClip}));
    EXPECT_EQ(client->state.player.currentAddress, kClip);
    client.reset();
}

}  // namespace
}  // namespace vidmora
