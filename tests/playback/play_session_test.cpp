#include "playback/play_session.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

namespace vidmora {
namespace {

// A small HTTP server on a free loopback port, for the redirect requests.
class PlayAddressServer {
public:
    PlayAddressServer() {
        server_.Get("/play/redirect", [](const httplib::Request&, httplib::Response& r) {
            r.status = 302;
            r.set_header("Location", "http://127.0.0.1:1/media/clip");
        });
        server_.Get("/play/plain", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("not a redirect", "text/plain");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~PlayAddressServer() {
        server_.stop();
        thread_.join();
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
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
    AppState state;
    AppSeams seams;
    Player player{state, seams, nullptr};
    PlaybackContext ctx{state, seams, player, [] { return 0ul; }};
    std::vector<int> pictures;
    std::vector<bool> modePictures;
    int sourcePanelHidden = 0;

    void SetUp() override {
        state.preferredQuality = 1;
        seams.showQualityPictures = [this](int q) { pictures.push_back(q); };
        seams.showCacheModePictures = [this](bool large) { modePictures.push_back(large); };
        seams.hideSourcePanel = [this] { ++sourcePanelHidden; };
    }
};

TEST_F(SessionFixture, AQualityTheAnswerLacksOnlySetsTheResumePointAndPictures) {
    state.playAddresses = {"http://127.0.0.1:1/a", "http://127.0.0.1:1/b"};
    state.positionSeconds = 600;
    StartPlaySession(ctx, 3);
    EXPECT_EQ(state.resumePosition, 598);
    EXPECT_TRUE(state.resumePending);
    EXPECT_EQ(state.preferredQuality, 1);
    EXPECT_EQ(pictures, std::vector<int>{1});
    EXPECT_EQ(sourcePanelHidden, 0);
    EXPECT_TRUE(player.LastArgv().empty());  // nothing launched
}

TEST_F(SessionFixture, APlayedQualityBecomesThePreferredOne) {
    state.playAddresses = {"http://127.0.0.1:1/a", "http://127.0.0.1:1/b"};
    StartPlaySession(ctx, 2);
    EXPECT_EQ(state.preferredQuality, 2);
    EXPECT_EQ(pictures, std::vector<int>{2});
    EXPECT_EQ(sourcePanelHidden, 1);
    EXPECT_EQ(state.resumePosition, -2);  // a new video resumes at its start
    ASSERT_FALSE(player.LastArgv().empty());
    EXPECT_EQ(player.LastArgv().back(), "");  // nothing answered: the empty address
}

TEST_F(SessionFixture, TheModeButtonTwiceReturnsToTheSmallCache) {
    state.currentAddress = "http://127.0.0.1:1/a";
    ToggleCacheMode(ctx);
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
