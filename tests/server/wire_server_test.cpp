// The server link's listening side (the wire server) over a real loopback
// socket: every answer kind, one piece per answer, bad input that must not
// stop the server, and a process with no descriptor left (waiting clients
// are turned away, the loop does not spin, and it serves again once
// descriptors are free).
#include "server/wire_server.h"

#include <gtest/gtest.h>


#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <set>
#include <thread>
#include <vector>

#include "base/unique_fd.h"
#include "protocol/wire_protocol.h"
#include "server/answers.h"
#include "server/ed2k_hash.h"
#include "server/ids.h"
#include "tests/server/client_view.h"
#include "tests/server/test_library.h"
#include "tests/support/loopback.h"
#include "text/encoding.h"
#include "text/percent_coding.h"
#include "text/text.h"

namespace vidmora::server::test {
namespace {

using namespace std::chrono_literals;

// Fixture on top of StandardServerTest. It exposes the link port and builds the exact play
// addresses the server should send, so each test can compare a whole answer byte for byte.
class WireTest : public StandardServerTest {
protected:
    std::uint16_t Port() const { return server_->LinkPort(); }
    // The expected address for one quality is the server's HTTP base followed by the signer's
    // signed form of PlayPath(gcid, quality). Comparing against it checks the path and the
    // signature together.
    std::string Play(const std::string& gcid, int quality) const {
        return server_->HttpBase() + server_->Signer().SignedPath(PlayPath(gcid, quality));
    }
    // The form expected when a film has all three qualities. For gcid G it is Play(G,1) + "|" +
    // Play(G,2) + "|" + Play(G,3), with no trailing separator.
    std::string PlayAll(const std::string& gcid) const {
        return Play(gcid, 1) + "|" + Play(gcid, 2) + "|" + Play(gcid, 3);
    }
};

TEST_F(WireTest, HelloAnswersScrambledHomeData) {
    RawClient client(Port());
    ASSERT_TRUE(client.Connected());
    client.Send("vmhome");
    // ReadArrival gives the bytes exactly as they came off the socket, still scrambled. The
    // plain-text search below can only fail to find the tag if the answer was not sent in the
    // clear.
    auto raw = client.ReadArrival();
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->find(Gbk("首页展示")), std::string::npos) << "sent scrambled";
    // The home tag's GBK bytes (CA D7 D2 B3 D5 B9 CA BE), each raised by one,
    // written out here so that the wire format does not rest on the shared
    // scramble function alone.
    EXPECT_NE(raw->find("\xCB\xD8\xD3\xB4\xD6\xBA\xCB\xBF"), std::string::npos) << "each byte raised by one";
    EXPECT_EQ(raw->find(static_cast<char>(wire::kScrambleAddend)), std::string::npos)
        << "no byte descrambles to zero";
    EXPECT_EQ(raw->find('\0'), std::string::npos) << "no byte on the wire is zero (the home tag's GBK included)";
    // Once descrambled, the home data must hold the tag, three sections between syD and syZ, and
    // the update entry between bber and bbeq. That entry is the version, "|", and a download
    // address on the server's own HTTP base.
    std::string home = wire::Descramble(*raw);
    EXPECT_NE(home.find(Gbk("首页展示")), std::string::npos);
    EXPECT_EQ(AllBetween(home, "syD", "syZ").size(), 3u);
    EXPECT_EQ(Between(home, "bber", "bbeq"), "4.7|" + server_->HttpBase() + "/update/Vidmora-4.7.zip");
}

// Table-driven test. Each case is sent with AskServer and its answer compared whole, except for
// the one case whose expected answer is empty.
TEST_F(WireTest, EveryRequestKindGetsItsAnswer) {
    const StandardLibrary& s = *library_;
    // The fixed answer for anything the library cannot resolve: an empty subfile list with ret 0.
    std::string unknown = "{\"resp\": {\"subfile_list\": [], \"ret\": 0}, \"tag\": \"vidmora\"}";
    // Hash and byte size of the silent clip. With them, the "ed2k link by hash" case can only
    // match by content, because its file name, renamed.avi, matches nothing in the library.
    std::string silent_hash = *Ed2kHashOfFile(FixtureClip("clip-silent.mp4"));
    std::string silent_size = std::to_string(std::filesystem::file_size(FixtureClip("clip-silent.mp4")));
    struct Case {
        const char* what;
        std::string request;
        std::string expected;
    };
    // Rules shown by these cases. Hashes match without regard to case. A hash one character short
    // or long is unknown, not matched as a prefix. A film still transcoding answers a bare "|". An
    // ed2k link whose hash is all zeros falls back to its file name. The garbage case expects the
    // text "<no answer>" instead of a reply.
    const std::vector<Case> cases = {
        {"loose film by hash", "vidmora:" + s.alpha, PlayAll(s.alpha)},
        {"hash in lower case", "vidmora:" + AsciiLower(s.alpha), PlayAll(s.alpha)},
        {"separate quality files", "vidmora:" + s.beta, Play(s.beta, 1) + "|" + Play(s.beta, 2)},
        {"single-file torrent", "vidmora:" + s.single, PlayAll(s.singleFile)},
        {"still transcoding", "vidmora:" + s.busy, "|"},
        {"unknown hash", "vidmora:" + std::string(40, 'A'), unknown},
        {"hash one short", "vidmora:" + s.alpha.substr(1), unknown},
        {"hash one long", "vidmora:" + s.alpha + "0", unknown},
        {"empty hash (unreadable torrent)", "vidmora:", unknown},
        {"gcid", s.alpha, PlayAll(s.alpha)},
        {"unknown gcid", std::string(40, '7'), unknown},
        {"ed2k link by file name",
         LinkRequest("ed2k://|file|alpha.MP4|1|00000000000000000000000000000000|/"), PlayAll(s.alpha)},
        {"ed2k link by hash", LinkRequest("ed2k://|file|renamed.avi|" + silent_size + "|" + silent_hash + "|/"), ""},
        {"ed2k link to nothing", LinkRequest("ed2k://|file|none.avi|5|00000000000000000000000000000000|/"), unknown},
        {"magnet as a link", LinkRequest("magnet:?xt=urn:btih:" + s.alpha + "&dn=x"), PlayAll(s.alpha)},
        {"web address",
         LinkRequest("http://example.org/a b.mp4"),
         // Every byte of the address as %XX, the space already as %20.
         server_->HttpBase() +
             "/go?to=%68%74%74%70%3A%2F%2F%65%78%61%6D%70%6C%65%2E%6F%72%67%2F%61%25%32%30%62%2E%6D%70%34&key=" +
             server_->Signer().Key("http://example.org/a%20b.mp4")},
        {"other link", LinkRequest("thunder://QUFodHRw"), unknown},
        {"garbage (not our protocol: closed unanswered)", "\x01\x02\xFFgarbage", "<no answer>"},
    };
    for (const Case& c : cases) {
        std::string answer = AskServer(Port(), c.request);
        // The silent clip's content sits at three paths in the library, so any of them may be
        // picked. The gcid between "/play/" and "/1" must be the Sha1Hex of exactly one of those
        // paths.
        if (c.expected.empty()) {
            // Any copy of the silent clip matches its hash.
            std::set<std::string> copies = {Sha1Hex("films/Beta.mp4"), Sha1Hex("torrents/Series/ep2.mp4"),
                                            Sha1Hex("torrents/Pair/b.mp4")};
            EXPECT_EQ(copies.count(Between(answer, "/play/", "/1")), 1u) << c.what << ": " << answer;
        } else {
            EXPECT_EQ(answer, c.expected) << c.what;
        }
    }
}

// The series torrent answers in the spaced JSON form, with no "vidmorac" marker. The pair torrent
// answers in the compact form, which carries that marker.
TEST_F(WireTest, MultiFileTorrentsAnswerTheirListInTheChosenForm) {
    std::string spaced = AskServer(Port(), "vidmora:" + library_->series);
    EXPECT_EQ(spaced.find("vidmorac"), std::string::npos);
    auto gcids = AllBetween(spaced, "gcid\": \"", "\", ");
    ASSERT_EQ(gcids.size(), 3u);
    // Names arrive percent-encoded, so they are decoded before the comparison. The third name
    // checks that a subfolder and a space survive the round trip.
    EXPECT_EQ(AllBetween(PercentDecodeUtf8(spaced), "name\": \"", "\", "),
              (std::vector<std::string>{"ep1.mp4", "ep2.mp4", "extras/making of.mp4"}));
    // The client then asks for a file by its gcid alone.
    EXPECT_EQ(AskServer(Port(), gcids[1]), PlayAll(gcids[1]));

    // In the compact form there is no space after the colons and commas, so the delimiters used
    // for extraction differ from the spaced ones above.
    std::string compact = AskServer(Port(), "vidmora:" + library_->pair);
    EXPECT_NE(compact.find("vidmorac"), std::string::npos);
    EXPECT_EQ(AllBetween(compact, "gcid\":\"", "\",").size(), 2u);
    EXPECT_EQ(Between(compact, "name\":\"", "\","), "a.mp4");
}

// Two requests arrive in one send. Each answer must come in its own read, and the second must come
// at least 150 ms after the first, which checks that the server spaces answers to one client.
TEST_F(WireTest, AnswersToOneClientArriveOneByOne) {
    RawClient client(Port());
    client.Send("vmhome" + std::string("vidmora:") + library_->alpha);  // two requests in one send
    auto first = client.ReadAnswer();
    auto at_first = std::chrono::steady_clock::now();
    ASSERT_TRUE(first);
    EXPECT_NE(first->find(Gbk("首页展示")), std::string::npos);
    EXPECT_EQ(first->find("/play/"), std::string::npos) << "the play answer came in the same read";
    auto second = client.ReadAnswer();
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, PlayAll(library_->alpha));
    EXPECT_GE(std::chrono::steady_clock::now() - at_first, 150ms);
}

// A request split across three sends, 20 ms apart, is buffered until it is complete. It must
// produce exactly one answer, and nothing more may arrive in the following 400 ms.
TEST_F(WireTest, ARequestInPiecesIsAnsweredOnce) {
    RawClient client(Port());
    client.Send("vidm");
    std::this_thread::sleep_for(20ms);
    client.Send("ora:" + library_->alpha.substr(0, 10));
    std::this_thread::sleep_for(20ms);
    client.Send(library_->alpha.substr(10));
    EXPECT_EQ(client.ReadAnswer(), PlayAll(library_->alpha));
    EXPECT_FALSE(client.ReadArrival(400ms)) << "a second answer";

    // A link request ends when the client goes quiet.
    std::string link = LinkRequest("ed2k://|file|Alpha.mp4|1|00000000000000000000000000000000|/");
    // Link requests have no fixed length, so the server waits for a pause to end them. A 10 ms gap
    // after the first 40 bytes must not count as that pause.
    client.Send(link.substr(0, 40));
    std::this_thread::sleep_for(10ms);
    client.Send(link.substr(40));
    EXPECT_EQ(client.ReadAnswer(), PlayAll(library_->alpha));
}

TEST_F(WireTest, FloodsGarbageAndVanishingClientsDoNotStopTheServer) {
    {
        RawClient flooder(Port());
        std::string flood;
        // Two hundred complete requests in a single send. The server must drop this client within
        // three seconds instead of queueing every answer.
        for (int i = 0; i < 200; ++i) flood += "vidmora:" + library_->alpha;
        flooder.Send(flood);
        EXPECT_TRUE(flooder.ClosedByServer(3s)) << "a client that floods is let go";
    }
    {
        // Not our protocol: closed unanswered.
        RawClient big(Port());
        // 300 KiB of one repeated byte. ReadUntilClosed returning an empty string means the
        // connection was closed and no byte was ever sent back.
        std::string garbage(300 * 1024, '\x7F');
        big.Send(garbage);
        EXPECT_EQ(big.ReadUntilClosed(3s), std::optional<std::string>(""));
    }
    // Twenty clients close before reading anything, alternating a hello and a truncated hash
    // request. The server must cope with peers that leave while it is buffering or answering.
    for (int i = 0; i < 20; ++i) {
        RawClient gone(Port());
        gone.Send(i % 2 ? "vmhome" : "vidmora:" + library_->series.substr(0, 20));
    }  // closed before any answer
    // Sends a complete request, then closes at once, before the answer can be read.
    RawClient half(Port());
    half.Send("vidmora:" + library_->alpha);
    half.Close();

    // Many clients at once, each answered.
    std::vector<std::unique_ptr<RawClient>> clients;
    // After all the abuse above, fifty clients are open at the same time, and each must still get
    // the full play answer.
    for (int i = 0; i < 50; ++i) clients.push_back(std::make_unique<RawClient>(Port()));
    for (auto& c : clients) c->Send("vidmora:" + library_->alpha);
    for (auto& c : clients) EXPECT_EQ(c->ReadAnswer(), PlayAll(library_->alpha));
}

// The public host contains the tag word. The play answer must not contain "vidmora" anywhere,
// because that would turn it into the list form. The host therefore has to appear in upper case,
// as the final check requires.
TEST(WirePublicHost, AHostNamedAfterTheTagDoesNotTurnPlayAnswersIntoLists) {
    TempLibrary l;
    std::string film = l.AddClip("film.mp4");
    ServerOptions options;
    options.library = l.Dir();
    options.linkPort = 0;
    options.httpPort = 0;
    options.publicHost = "play.vidmora.test";
    CompanionServer server(options);
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    std::string answer = AskServer(server.LinkPort(), "vidmora:" + film);
    EXPECT_EQ(answer.find("vidmora"), std::string::npos) << answer;
    EXPECT_EQ(answer.rfind("http://PLAY.VIDMORA.TEST:", 0), 0u) << answer;
}

// CPU time of the whole test process, all threads included, in milliseconds. The in-process
// WireServer's time is counted in it.
std::chrono::milliseconds ProcessCpuTime() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::seconds(t.tv_sec) +
                                                                 std::chrono::nanoseconds(t.tv_nsec));
}

// Whether the server closed the connection (a read ends) within the time.
bool EndedByServer(int fd, std::chrono::milliseconds timeout) {
    if (!vidmora::testing::WaitReadable(fd, timeout)) return false;
    char byte;
    return ::read(fd, &byte, 1) <= 0;
}

// Takes every descriptor the process may still open, and gives them back
// (and the old limit) when it goes.
class DescriptorsExhausted {
public:
    // Lowers only the soft limit, to 64, so that the filling loop needs few opens. It then opens
    // /dev/null until open fails, leaving every thread of the process, including the server's,
    // without a free descriptor.
    DescriptorsExhausted() {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = 64;
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        for (;;) {
            UniqueFd filler(::open("/dev/null", O_RDONLY | O_CLOEXEC));
            if (!filler) break;
            fillers_.push_back(std::move(filler));
        }
    }
    // Closes the fillers first, then restores the saved limits.
    ~DescriptorsExhausted() {
        fillers_.clear();
        ::setrlimit(RLIMIT_NOFILE, &saved_);
    }
    // True only if one more open fails, and fails specifically with EMFILE rather than some other
    // error.
    bool Exhausted() const { return ::open("/dev/null", O_RDONLY | O_CLOEXEC) < 0 && errno == EMFILE; }

private:
    rlimit saved_{};
    std::vector<UniqueFd> fillers_;
};

// The server runs in this process, so exhausting the test's descriptors also exhausts the
// server's. Its accept can then no longer obtain a descriptor.
TEST(WireServerTest, OutOfDescriptorsTurnsClientsAwayWithoutSpinning) {
    WireServerOptions options;
    options.port = 0;
    options.messageGap = 0ms;
    WireServer server([](std::string_view request) { return "answer to " + std::string(request); }, options);
    std::string error;
    ASSERT_TRUE(server.Listen(&error)) << error;
    server.Start();

    // The clients' sockets exist before the descriptors run out; connecting
    // needs none of its own.
    std::vector<UniqueFd> clients;
    // socket() needs a descriptor of its own, so the three client sockets are created here, before
    // exhaustion. The connect calls below need none.
    for (int i = 0; i < 3; ++i) clients.emplace_back(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    {
        DescriptorsExhausted exhausted;
        ASSERT_TRUE(exhausted.Exhausted());
        const auto cpu_before = ProcessCpuTime();
        // Each connection completes in the kernel's backlog even though the server cannot accept
        // it. Each must then be ended by the server within two seconds.
        for (auto& client : clients) ASSERT_TRUE(vidmora::testing::ConnectToLoopback(client.get(), server.Port()));
        for (auto& client : clients) EXPECT_TRUE(EndedByServer(client.get(), 2s));
        // A queued client that cannot be accepted must not keep the loop busy.
        std::this_thread::sleep_for(500ms);
        // CPU use is measured across the connects, the waits and the 500 ms sleep. A loop that
        // retried a failing accept without waiting would use about that whole time, so it would
        // fail this bound.
        EXPECT_LT(ProcessCpuTime() - cpu_before, 150ms);
    }

    // With descriptors free again, a client is served as before.
    UniqueFd client = vidmora::testing::ConnectToLoopback(server.Port());
    ASSERT_TRUE(client);
    const std::string request = "vmhome";
    ASSERT_EQ(::write(client.get(), request.data(), request.size()), static_cast<ssize_t>(request.size()));
    ASSERT_TRUE(vidmora::testing::WaitReadable(client.get(), 3s));
    char buffer[256];
    const ssize_t n = ::read(client.get(), buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    // The reply descrambles to the handler's exact return value. The server scrambles whatever the
    // handler gives it and adds nothing.
    EXPECT_EQ(wire::Descramble(std::string(buffer, static_cast<std::size_t>(n))), "answer to vmhome");
}

}  // namespace
}  // namespace vidmora::server::test
