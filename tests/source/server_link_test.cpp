// The server link against a scripted peer on loopback: exact bytes out, and
// arrivals as the UI loop sees them. The peer speaks the plain link (the
// opening has tests of its own, link_opening_test.cpp).
#include "source/server_link.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/event_loop.h"
#include "protocol/wire_protocol.h"
#include "source/tcp_link_transport.h"
#include "tests/source/recording_link.h"
#include "tests/support/loopback.h"
#include "text/encoding.h"

namespace vidmora {
namespace {

using namespace std::chrono_literals;

struct Dispatched {
    std::string kind;
    Text text;
    bool operator==(const Dispatched&) const = default;
};

struct ServerLinkFixture : ::testing::Test {
    platform::EventLoop loop;
    testing::FakePeer peer;
    HomeState state;
    AppSeams seams;
    ServerLink link;
    std::vector<Text> notices;
    std::vector<Dispatched> dispatched;
    int arrivals = 0;
    ServerMessageHandlers handlers;

    void SetUp() override {
        seams.showNotice = [this](const Text& t) { notices.push_back(t); };
        handlers.homeData = [this] { dispatched.push_back({"home", state.homeMessageText}); };
        handlers.playAnswer = [this](const Text& t) { dispatched.push_back({"answer", t}); };
        handlers.subfileListSpaced = [this](const Text& t) { dispatched.push_back({"spaced", t}); };
        handlers.subfileListCompact = [this](const Text& t) { dispatched.push_back({"compact", t}); };
        link.port = peer.Port();
    }
    void Connect() {
        ConnectServer(link, seams, ConnectPlainTcpLink, [this](ByteArray bytes) {
            ++arrivals;
            OnServerData(bytes, state, handlers);
        });
        // The connect runs on a worker; the hello goes out once the UI
        // thread has taken the connection.
        ASSERT_TRUE(loop.RunUntil([&] { return link.Connected(); }, 5000ms));
        ASSERT_TRUE(peer.Accept());
        ASSERT_EQ(peer.Read(6), "vmhome");
    }
    bool WaitForArrivals(int n) {
        return loop.RunUntil([&] { return arrivals >= n; }, 5000ms);
    }
};

TEST_F(ServerLinkFixture, ConnectSendsTheHelloAndNothingElse) {
    Connect();
    EXPECT_TRUE(link.Connected());
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(peer.ReadAvailable(100ms), "");
    SendToServer(link, "vidmora:ABC");
    EXPECT_EQ(peer.Read(11), "vidmora:ABC");  // no terminator, no line end
}

TEST(ServerLinkConnect, AnUnreachableServerGivesTheNoticeOnceAndTheLinkTriesAgain) {
    platform::EventLoop loop;
    AppSeams seams;
    std::vector<Text> notices;
    seams.showNotice = [&](const Text& t) { notices.push_back(t); };
    ServerLink link;
    link.reconnectDelays = {20ms, 40ms};
    {
        testing::FakePeer closed;  // a port that was free a moment ago
        link.port = closed.Port();
    }
    ConnectServer(link, seams, ConnectPlainTcpLink, nullptr);
    EXPECT_TRUE(link.Connecting());
    EXPECT_TRUE(notices.empty());  // the outcome comes through the loop
    ASSERT_TRUE(loop.RunUntil([&] { return !link.Connecting(); }, 5000ms));
    EXPECT_EQ(notices, std::vector<Text>{Gbk("尝试连接服务器出错,可能服务器在维护！")});
    EXPECT_FALSE(link.Connected());
    EXPECT_TRUE(link.WaitingToReconnect() || link.Connecting());
    // Retries that fail again show nothing more.
    loop.RunUntil([] { return false; }, 300ms);
    EXPECT_EQ(notices.size(), 1u);
    EXPECT_FALSE(link.Connected());
}

TEST(ServerLinkConnect, ConnectNowEndsThePauseAfterAFailedConnectAndDoesNothingElse) {
    platform::EventLoop loop;
    testing::FakePeer peer;
    AppSeams seams;
    ServerLink link;
    link.port = peer.Port();
    link.reconnectDelays = {60s, 60s};  // within the test only ConnectNow connects again
    std::atomic<int> attempts{0};
    ConnectServer(
        link, seams,
        [&](const std::string& host, std::uint16_t port) -> LinkConnectResult {
            if (attempts++ == 0) return LinkConnectFailure::kRefused;  // the server is not there yet
            return ConnectPlainTcpLink(host, port);
        },
        nullptr);
    link.ConnectNow();  // a connect runs already
    ASSERT_TRUE(loop.RunUntil([&] { return link.WaitingToReconnect(); }, 5000ms));
    EXPECT_EQ(attempts.load(), 1);
    link.ConnectNow();
    ASSERT_TRUE(loop.RunUntil([&] { return link.Connected(); }, 5000ms));
    ASSERT_TRUE(peer.Accept());
    EXPECT_EQ(peer.Read(6), "vmhome");
    link.ConnectNow();  // connected
    loop.RunUntil([] { return false; }, 100ms);
    EXPECT_EQ(attempts.load(), 2);
    EXPECT_TRUE(link.Connected());
}

TEST(ServerLinkConnect, TheCallerGoesOnAtOnceAndWhatItSendsFollowsTheHello) {
    platform::EventLoop loop;
    testing::FakePeer peer;
    AppSeams seams;
    ServerLink link;
    link.port = peer.Port();
    ConnectServer(link, seams, ConnectPlainTcpLink, nullptr);
    SendToServer(link, "vidmora:A");  // before the connect is known to work
    ASSERT_TRUE(loop.RunUntil([&] { return link.Connected(); }, 5000ms));
    ASSERT_TRUE(peer.Accept());
    EXPECT_EQ(peer.Read(15), "vmhomevidmora:A");
}

TEST_F(ServerLinkFixture, DispatchByContent) {
    const Text home = Gbk("首页展示");
    struct Case {
        Text plain;
        Dispatched expected;
    } cases[] = {
        {"http://h/1|http://h/2", {"answer", "http://h/1|http://h/2"}},
        {home + "bber4.6bbeq vidmora", {"home", home + "bber4.6bbeq vidmora"}},
        {"{\"gcid\": \"G\"} vidmora", {"spaced", "{\"gcid\": \"G\"} vidmora"}},
        {"x vidmorac {\"gcid\":\"G\",}", {"compact", "x vidmorac {\"gcid\":\"G\",}"}},
        {"VIDMORAC VIDMORA", {"answer", "VIDMORAC VIDMORA"}},  // the tags count in lower case only
        {home + "bber4.6bbeq vidmorac", {"home", home + "bber4.6bbeq vidmorac"}},  // home data wins
    };
    Connect();
    int n = 0;
    for (const Case& c : cases) {
        dispatched.clear();
        peer.Write(wire::Scramble(c.plain));
        ASSERT_TRUE(WaitForArrivals(++n));
        EXPECT_EQ(dispatched, std::vector<Dispatched>{c.expected}) << c.plain;
    }
    EXPECT_EQ(state.homeMessageText, home + "bber4.6bbeq vidmorac");
}

TEST(ServerDispatch, HomeDataWinsOverTheTags) {
    HomeState state;
    std::vector<std::string> kinds;
    ServerMessageHandlers handlers;
    handlers.homeData = [&] { kinds.push_back("home"); };
    handlers.playAnswer = [&](const Text&) { kinds.push_back("answer"); };
    handlers.subfileListSpaced = [&](const Text&) { kinds.push_back("spaced"); };
    handlers.subfileListCompact = [&](const Text&) { kinds.push_back("compact"); };
    const Text message = Gbk("首页展示") + "bber4.6bbeq vidmorac";
    DispatchServerText(message, state, handlers);
    EXPECT_EQ(kinds, std::vector<std::string>{"home"});
    EXPECT_EQ(state.homeMessageText, message);
}

// The client ends an arrival at its first zero byte, so no GBK text may
// scramble to a zero (with an addend of 0x2B the home tag's 展, D5 B9, did).
// A text holding every byte value GBK uses (every ASCII byte but zero, every
// lead byte, every trail byte) travels scrambled and arrives whole.
TEST_F(ServerLinkFixture, AGbkTextWithEveryByteValueArrivesWhole) {
    std::string text;
    for (int b = 0x01; b <= 0x7F; ++b) text += static_cast<char>(b);
    std::vector<int> trails;
    for (int b = 0x40; b <= 0xFE; ++b)
        if (b != 0x7F) trails.push_back(b);
    for (std::size_t k = 0; k < trails.size(); ++k) {
        text += static_cast<char>(0x81 + k % (0xFE - 0x81 + 1));  // every lead byte, 81 to FE
        text += static_cast<char>(trails[k]);
    }
    ASSERT_EQ(wire::Scramble(text).find('\0'), std::string::npos);
    Connect();
    peer.Write(wire::Scramble(text));
    ASSERT_TRUE(WaitForArrivals(1));
    EXPECT_EQ(dispatched, (std::vector<Dispatched>{{"answer", text}}));
}

TEST_F(ServerLinkFixture, ByteLevelDecoding) {
    struct Case {
        std::string raw;  // as it travels
        std::vector<Dispatched> expected;
    } cases[] = {
        // Every byte lowered by one, written out without the shared scramble.
        {"\x62\x63\x7D\xCB\xD8\x01\x41", {{"answer", "ab|\xCA\xD7"}}},
        // A byte equal to the addend decodes to zero and ends the message.
        {wire::Scramble("ab") + std::string(1, char(wire::kScrambleAddend)) + wire::Scramble("cd"),
         {{"answer", "ab"}}},
        // Bytes at the top of the range come back modulo 256 (the one plain
        // byte that would scramble to zero never occurs in GBK text).
        {wire::Scramble("\xFE\xA1\xA1x"), {{"answer", "\xFE\xA1\xA1x"}}},
        // A zero byte on the wire ends the arrival before descrambling.
        {wire::Scramble("ab") + std::string(1, '\0') + wire::Scramble("cd"), {{"answer", "ab"}}},
        // Nothing left after descrambling: ignored.
        {std::string(1, char(wire::kScrambleAddend)) + wire::Scramble("ab"), {}},
    };
    Connect();
    int n = 0;
    for (const Case& c : cases) {
        dispatched.clear();
        peer.Write(c.raw);
        ASSERT_TRUE(WaitForArrivals(++n));
        EXPECT_EQ(dispatched, c.expected);
    }
}

TEST_F(ServerLinkFixture, OneReadIsOneMessage) {
    Connect();
    // Two messages written before the client reads are one message.
    peer.Write(wire::Scramble("a|b"));
    peer.Write(wire::Scramble("c|d"));
    ASSERT_TRUE(WaitForArrivals(1));
    loop.RunUntil([] { return false; }, 100ms);
    EXPECT_EQ(dispatched, (std::vector<Dispatched>{{"answer", "a|bc|d"}}));

    // One message in two pieces at different times is two messages.
    dispatched.clear();
    peer.Write(wire::Scramble("http://h/"));
    ASSERT_TRUE(WaitForArrivals(2));
    peer.Write(wire::Scramble("1|x"));
    ASSERT_TRUE(WaitForArrivals(3));
    EXPECT_EQ(dispatched, (std::vector<Dispatched>{{"answer", "http://h/"}, {"answer", "1|x"}}));
}

TEST_F(ServerLinkFixture, AnArrivalLargerThanOnePieceStaysWhole) {
    Connect();
    const std::string big(100000, 'x');
    peer.Write(wire::Scramble(big));
    ASSERT_TRUE(WaitForArrivals(1));
    ASSERT_EQ(dispatched.size(), 1u);
    EXPECT_EQ(dispatched[0].text.size(), big.size());
}

TEST_F(ServerLinkFixture, SendsFromSeveralThreadsNeverInterleave) {
    Connect();
    const std::string a(5000, 'a'), b(5000, 'b');
    std::jthread t1([&] { for (int i = 0; i < 20; ++i) SendToServer(link, a); });
    std::jthread t2([&] { for (int i = 0; i < 20; ++i) SendToServer(link, b); });
    t1.join();
    t2.join();
    const std::string got = peer.Read(200000);
    ASSERT_EQ(got.size(), 200000u);
    for (std::size_t i = 0; i < got.size(); i += 5000)
        EXPECT_EQ(got.substr(i, 5000).find_first_not_of(got[i]), std::string::npos) << i;
}

}  // namespace
}  // namespace vidmora
