#include "playback/play_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/event_loop.h"
#include "tests/support/loopback_http.h"

namespace vidmora {
namespace {

using namespace std::chrono_literals;

// The loopback HTTP server of the redirect requests: a quick redirect, a slow
// one (after two seconds) and an address that does not redirect.
class PlayAddressServer : public testing::LoopbackHttpServer {
public:
    PlayAddressServer() {
        server().Get("/play/redirect", [](const httplib::Request&, httplib::Response& r) {
            r.status = 302;
            r.set_header("Location", "http://127.0.0.1:1/media/clip");
        });
        // The handler may outlive this object's members (the server stops in
        // the base's destructor): it holds the flag itself.
        server().Get("/play/slow", [answered = slowAnswered](const httplib::Request&, httplib::Response& r) {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            *answered = true;
            r.status = 302;
            r.set_header("Location", "http://127.0.0.1:1/media/slow");
        });
        server().Get("/play/plain", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("not a redirect", "text/plain");
        });
        Start();
    }
    // Set once the slow redirect has come (whether or not anyone still waits).
    const std::shared_ptr<std::atomic<bool>> slowAnswered = std::make_shared<std::atomic<bool>>(false);
};

TEST(ResolvePlayAddress, TakesTheRedirectTargetWithoutFollowingIt) {
    PlayAddressServer server;
    EXPECT_EQ(ResolvePlayAddress(server.Url("/play/redirect")), "http://127.0.0.1:1/media/clip");
}

TEST(ResolvePlayAddress, AnAddressThatDoesNotRedirectGivesItsHeaderText) {
    // The player is then handed that text and plays nothing; as one argument
    // after "--" it cannot act as an option.
    PlayAddressServer server;
    const Text location = ResolvePlayAddress(server.Url("/play/plain"));
    EXPECT_NE(location.find("Content-Type"), Text::npos) << location;
}

TEST(ResolvePlayAddress, AnUnreachableAddressGivesNothing) {
    EXPECT_EQ(ResolvePlayAddress("http://127.0.0.1:1/play/x"), "");
}

struct SessionFixture : ::testing::Test {
    platform::EventLoop loop;
    PlayerState state;
    SourceState source;
    AppSeams seams;
    Player player{state, source, seams, nullptr};
    platform::SupersedingWorker playStart;
    PlaybackContext ctx{state, source, seams, player, [] { return 0ul; }, playStart};
    std::vector<int> pictures;
    std::vector<bool> modePictures;
    int sourcePanelHidden = 0;
    // What the UI thread did, in order, with the address launched at the time.
    std::vector<std::string> events;

    void SetUp() override {
        source.preferredQuality = 1;
        seams.showQualityPictures = [this](int q) {
            pictures.push_back(q);
            events.push_back("pictures " + std::to_string(q));
        };
        seams.showCacheModePictures = [this](bool large) { modePictures.push_back(large); };
        seams.hideSourcePanel = [this] {
            ++sourcePanelHidden;
            events.push_back("hide, launched " + (player.LastArgv().empty() ? "nothing" : player.LastArgv().back()));
        };
    }
    bool WaitForPictures(std::size_t n) {
        return loop.RunUntil([&] { return pictures.size() >= n; }, 10s);
    }
};

TEST_F(SessionFixture, AQualityTheAnswerLacksOnlySetsTheResumePointAndPictures) {
    source.playAddresses = {"http://127.0.0.1:1/a", "http://127.0.0.1:1/b"};
    state.positionSeconds = 600;
    StartPlaySession(ctx, 3);
    // All of it at once: there is no request to wait for.
    EXPECT_EQ(state.resumePosition, 598);
    EXPECT_TRUE(state.resumePending);
    EXPECT_EQ(source.preferredQuality, 1);
    EXPECT_EQ(pictures, std::vector<int>{1});
    EXPECT_EQ(sourcePanelHidden, 0);
    EXPECT_TRUE(player.LastArgv().empty());  // nothing launched
}

TEST_F(SessionFixture, APlayedQualityBecomesThePreferredOne) {
    source.playAddresses = {"http://127.0.0.1:1/a", "http://127.0.0.1:1/b"};
    StartPlaySession(ctx, 2);
    EXPECT_EQ(source.preferredQuality, 2);
    EXPECT_EQ(state.resumePosition, -2);  // a new video resumes at its start
    ASSERT_TRUE(WaitForPictures(1));
    EXPECT_EQ(pictures, std::vector<int>{2});
    EXPECT_EQ(sourcePanelHidden, 1);
    ASSERT_FALSE(player.LastArgv().empty());
    EXPECT_EQ(player.LastArgv().back(), "");  // nothing answered: the empty address
}

TEST_F(SessionFixture, TheLaunchFollowsTheRedirectThenThePanelAndThePictures) {
    PlayAddressServer server;
    source.playAddresses = {server.Url("/play/redirect")};
    StartPlaySession(ctx, 1);
    // The redirect request runs on the worker: nothing is launched yet.
    EXPECT_TRUE(player.LastArgv().empty());
    EXPECT_TRUE(events.empty());
    ASSERT_TRUE(WaitForPictures(1));
    EXPECT_EQ(events, (std::vector<std::string>{"hide, launched http://127.0.0.1:1/media/clip", "pictures 1"}));
    EXPECT_EQ(state.currentAddress, "http://127.0.0.1:1/media/clip");
}

TEST_F(SessionFixture, TheUiLoopKeepsTurningWhileTheRedirectTakesTwoSeconds) {
    PlayAddressServer server;
    source.playAddresses = {server.Url("/play/slow")};
    auto last = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration longest{};
    loop.AddTimer(1ms, 1ms, [&] {
        const auto now = std::chrono::steady_clock::now();
        longest = std::max(longest, now - last);
        last = now;
    });
    StartPlaySession(ctx, 1);
    ASSERT_TRUE(WaitForPictures(1));
    EXPECT_EQ(state.currentAddress, "http://127.0.0.1:1/media/slow");
    // Far below the two seconds the request took (a loaded machine may
    // delay a turn now and then, never by the request's length).
    EXPECT_LT(longest, 500ms);
}

TEST_F(SessionFixture, ANewPlayStartDropsTheResultOfTheOneBefore) {
    PlayAddressServer server;
    source.playAddresses = {server.Url("/play/slow"), server.Url("/play/redirect")};
    StartPlaySession(ctx, 1);
    StartPlaySession(ctx, 2);
    ASSERT_TRUE(WaitForPictures(1));
    // The first request is stopped, not waited out: its worker ends long
    // before the slow redirect's two seconds. Whatever it posted before it
    // ended has reached the loop once the loop has turned after that.
    ASSERT_TRUE(loop.RunUntil([&] { return playStart.RunningThreads() == 0; }, 10s));
    EXPECT_FALSE(*server.slowAnswered);
    loop.ProcessPending();
    EXPECT_EQ(events, (std::vector<std::string>{"hide, launched http://127.0.0.1:1/media/clip", "pictures 2"}));
    EXPECT_EQ(state.currentAddress, "http://127.0.0.1:1/media/clip");
}

TEST_F(SessionFixture, TheModeButtonTwiceReturnsToTheSmallCache) {
    state.currentAddress = "http://127.0.0.1:1/a";
    ToggleCacheMode(ctx);  // a replay needs no request: it launches at once
    EXPECT_EQ(state.largeCacheMode, 1);
    EXPECT_EQ(player.LastArgv().back(), "http://127.0.0.1:1/a");
    EXPECT_NE(std::find(player.LastArgv().begin(), player.LastArgv().end(), "40960"), player.LastArgv().end());
    ToggleCacheMode(ctx);
    EXPECT_EQ(state.largeCacheMode, 0);
    EXPECT_NE(std::find(player.LastArgv().begin(), player.LastArgv().end(), "500"), player.LastArgv().end());
    EXPECT_EQ(modePictures, (std::vector<bool>{true, false}));
    EXPECT_EQ(sourcePanelHidden, 2);
}

}  // namespace
}  // namespace vidmora
