// Torrents the library does not hold, streamed from a swarm on loopback: a
// seeder made by the test, found only through the test's tracker.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "protocol/sized_message.h"
#include "server/answers.h"
#include "server/ids.h"
#include "tests/server/client_view.h"
#include "tests/server/test_library.h"
#include "tests/server/test_swarm.h"
#include "tests/support/poll_until.h"
#include "tests/support/temp_dir.h"
#include "text/encoding.h"
#include "text/percent_coding.h"
#include "text/text.h"

namespace vidmora::server::test {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Opens in binary so the clip bytes compare exactly with what the server serves; a file that
// cannot be opened yields an empty string rather than an error.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One request on a fresh link, waiting as long as a swarm may take.
std::string AskPatiently(std::uint16_t port, const std::string& request) {
    // Each call opens its own link, so one slow swarm answer cannot delay another request; the 20
    // s wait covers finding peers and fetching metadata, and a missing answer becomes "<no
    // answer>" so a failed expectation prints something readable.
    RawClient client(port);
    client.Send(request);
    return client.ReadAnswer(20s).value_or("<no answer>");
}

// Written into the pack as a.zh.srt; the subtitle test requires the served subtitle to equal these
// bytes exactly.
const std::string kPackSubtitle = "1\n00:00:00,000 --> 00:00:05,000\nsubtitle of a\n";

// Members are built in declaration order: folder comes before content, which uses its path, and
// tracker comes before seeder. On teardown the seeder goes before the tracker and the folder goes
// last.
struct Swarm {
    vidmora::testing::TempDir folder{"vidmora-swarm"};
    Tracker tracker;
    Seeder seeder;
    fs::path content = fs::path(folder.path()) / "content";
    MadeTorrent single, pack, small, other;

    // The pack holds two videos, a text file and a subtitle, so the listing tests can check that
    // only the videos appear. Small and Other reuse the pack's clips as torrents of their own for
    // the cache, resume and idle tests.
    Swarm() {
        fs::create_directories(content / "Pack");
        fs::copy_file(FixtureClip("clip-long.mp4"), content / "Long Clip.mp4");
        fs::copy_file(FixtureClip("clip-sound.mp4"), content / "Pack" / "a.mp4");
        fs::copy_file(FixtureClip("clip-silent.mp4"), content / "Pack" / "b.mp4");
        std::ofstream(content / "Pack" / "notes.txt") << "not a video";
        std::ofstream(content / "Pack" / "a.zh.srt") << kPackSubtitle;
        fs::copy_file(FixtureClip("clip-sound.mp4"), content / "Small.mp4");
        fs::copy_file(FixtureClip("clip-silent.mp4"), content / "Other.mp4");
        const fs::path out(folder.path());
        single = MakeTestTorrent(content / "Long Clip.mp4", out / "single.torrent", tracker.AnnounceUrl());
        pack = MakeTestTorrent(content / "Pack", out / "pack.torrent", tracker.AnnounceUrl());
        small = MakeTestTorrent(content / "Small.mp4", out / "small.torrent", tracker.AnnounceUrl());
        other = MakeTestTorrent(content / "Other.mp4", out / "other.torrent", tracker.AnnounceUrl());
        // Every torrent is seeded from the same content root; each torrent's files are laid out
        // under it with the names given above.
        for (const MadeTorrent* t : {&single, &pack, &small, &other}) seeder.Seed(*t, content);
        // EXPECT rather than ASSERT, since a constructor cannot return from a fatal assertion.
        EXPECT_TRUE(seeder.WaitUntilSeeding());
    }
};

// Peers come only from the test's tracker: DHT is off and peers bind to loopback on a free port.
// The 3 s metadata timeout bounds how long an unknown hash waits. Setting VIDMORA_TEST_LOG echoes
// the stream log to stderr.
TorrentStreamOptions StreamOptions(const Swarm& swarm, const fs::path& cache) {
    TorrentStreamOptions o;
    o.cache = cache;
    o.trackers = {swarm.tracker.AnnounceUrl()};
    o.dht = false;
    o.peerInterfaces = "127.0.0.1:0";
    o.metadataTimeout = 3s;
    o.stallTimeout = 8s;
    if (std::getenv("VIDMORA_TEST_LOG")) o.log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    return o;
}

// A streaming server on free ports serving `library` with its cache in `cache`.
ServerOptions StreamServerOptions(const Swarm& swarm, const fs::path& library, const fs::path& cache) {
    // Port 0 lets the server pick free ports; tests read the real ones back through LinkPort() and
    // HttpPort().
    ServerOptions options;
    options.library = library;
    options.linkPort = 0;
    options.httpPort = 0;
    options.messageGap = std::chrono::milliseconds(0);
    options.streams = StreamOptions(swarm, cache);
    return options;
}

class StreamTest : public ::testing::Test {
protected:
    // One swarm, library, cache and server are shared by every StreamTest, so the seeding and
    // tracker setup happen once. They are raw pointers created here and deleted in
    // TearDownTestSuite.
    static void SetUpTestSuite() {
        swarm_ = new Swarm();
        library_ = new TempLibrary();
        cache_ = new vidmora::testing::TempDir("vidmora-stream-cache");
        server_ = new CompanionServer(StreamServerOptions(*swarm_, library_->Dir(), cache_->path()));
        std::string error;
        ASSERT_TRUE(server_->Start(&error)) << error;
    }
    // Deleted in reverse order of creation: the server stops before its cache folder and library
    // are removed and before the swarm it downloads from goes away.
    static void TearDownTestSuite() {
        delete server_;
        delete cache_;
        delete library_;
        delete swarm_;
    }

    // The media address a play answer's first address redirects to.
    static std::string MediaOf(const std::string& answer) {
        // A play answer is expected to hold three "|"-separated addresses. The empty check keeps
        // Item from being asked of an empty list after the count expectation has already failed.
        TextList addresses = SplitText(answer, "|");
        EXPECT_EQ(addresses.Count(), 3u) << answer;
        if (addresses.Count() == 0) return {};
        // The address at Item(1) must redirect with 302; its Location header is the media address
        // the range tests read from.
        HttpResult redirect = HttpGet(addresses.Item(1));
        EXPECT_EQ(redirect.status, 302) << answer;
        return redirect.Header("Location");
    }

    // static inline lets these pointers be defined in the class without separate definitions
    // elsewhere.
    static inline Swarm* swarm_ = nullptr;
    static inline TempLibrary* library_ = nullptr;
    static inline vidmora::testing::TempDir* cache_ = nullptr;
    static inline CompanionServer* server_ = nullptr;
};

// The clip is read from the fixture so every byte the server returns can be checked against the
// source.
TEST_F(StreamTest, ASingleClipIsServedExactlyByRangesTheEndFirst) {
    const std::string clip = ReadFile(FixtureClip("clip-long.mp4"));
    const std::size_t n = clip.size();
    const std::string answer = AskPatiently(server_->LinkPort(), "vidmora:" + swarm_->single.hash);
    const std::string media = MediaOf(answer);
    ASSERT_NE(media.find("/media/"), std::string::npos) << answer;

    struct Case {
        std::size_t first, length;
    };
    // The end is asked for first, before the start can have arrived.
    const std::vector<Case> cases = {{n - 5000, 5000}, {0, 100}, {200000, 60000}, {n - 1, 1}, {16383, 2}};
    for (const Case& c : cases) {
        // Range ends are inclusive: {0, 100} gives "0-99" and {n - 1, 1} gives "(n-1)-(n-1)".
        const std::string range = std::to_string(c.first) + "-" + std::to_string(c.first + c.length - 1);
        HttpResult r = HttpGet(media, {"Range: bytes=" + range});
        EXPECT_EQ(r.status, 206) << range;
        EXPECT_EQ(r.Header("Content-Range"), "bytes " + range + "/" + std::to_string(n));
        // Comparing with == inside EXPECT_TRUE keeps a failure from printing whole bodies; the
        // size is printed instead.
        EXPECT_TRUE(r.body == clip.substr(c.first, c.length)) << range << ": " << r.body.size() << " bytes";
    }
    // After the range reads, a plain GET must return 200 with the whole clip and the video/mp4
    // type.
    HttpResult whole = HttpGet(media);
    EXPECT_EQ(whole.status, 200);
    EXPECT_TRUE(whole.body == clip) << whole.body.size() << " of " << n << " bytes";
    EXPECT_EQ(whole.Header("Content-Type"), "video/mp4");
}

TEST_F(StreamTest, AMultiFileTorrentListsItsVideosWhoseGcidsPlay) {
    const std::string list = AskPatiently(server_->LinkPort(), "vidmora:" + swarm_->pack.hash);
    // Gcids are cut from the raw list. Names are cut only after PercentDecode of the whole list,
    // so the decoded paths can be compared as plain text.
    const std::vector<std::string> gcids = AllBetween(list, "gcid\": \"", "\", ");
    const std::vector<std::string> names = AllBetween(PercentDecode(list), "name\": \"", "\", ");
    ASSERT_EQ(gcids.size(), 2u) << list;
    // Only the two .mp4 files are listed, in this order: notes.txt and a.zh.srt are left out.
    EXPECT_EQ(names, (std::vector<std::string>{"Pack/a.mp4", "Pack/b.mp4"}));
    EXPECT_NE(list.find("\"tag\": \"vidmora\""), std::string::npos);
    const std::vector<std::string> clips = {ReadFile(FixtureClip("clip-sound.mp4")),
                                            ReadFile(FixtureClip("clip-silent.mp4"))};
    // gcids[i] is matched to clips[i] by list order, which the names check above fixes as a then
    // b.
    for (std::size_t i = 0; i < gcids.size(); ++i) {
        const std::string media = MediaOf(AskPatiently(server_->LinkPort(), gcids[i]));
        HttpResult r = HttpGet(media);
        EXPECT_TRUE(r.body == clips[i]) << names[i] << ": " << r.body.size() << " bytes";
    }
}

// A streamed video's play address lists the torrent's subtitle named after
// it, which is read from the swarm like the video; the other video has none.
TEST_F(StreamTest, AStreamedVideoListsTheSubtitleNamedAfterIt) {
    const std::string list = AskPatiently(server_->LinkPort(), "vidmora:" + swarm_->pack.hash);
    const std::vector<std::string> gcids = AllBetween(list, "gcid\": \"", "\", ");
    ASSERT_EQ(gcids.size(), 2u) << list;
    // The key is computed for the play path "/play/<gcid>/1", while the request goes to that path
    // plus "/subs".
    const RedirectSigner& signer = server_->Signer();
    auto subtitles_of = [&](const std::string& gcid) {
        return HttpGet(server_->HttpBase() + "/play/" + gcid + "/1/subs?key=" + signer.Key("/play/" + gcid + "/1"));
    };
    const HttpResult a = subtitles_of(gcids[0]);
    ASSERT_EQ(a.status, 200);
    const std::size_t tab = a.body.find('\t');
    ASSERT_NE(tab, std::string::npos) << a.body;
    EXPECT_EQ(a.body.substr(tab), "\ta.zh.srt\n");
    EXPECT_EQ(HttpGet(a.body.substr(0, tab)).body, kPackSubtitle);
    const HttpResult b = subtitles_of(gcids[1]);
    EXPECT_EQ(b.status, 200);
    // A video with no subtitle named after it still answers 200, with an empty body.
    EXPECT_EQ(b.body, "");
    // The subtitle is no film of its own.
    const std::string subtitle = a.body.substr(a.body.find("/media/") + 7, 40);
    EXPECT_EQ(HttpGet(server_->HttpBase() + signer.SignedPath("/play/" + subtitle + "/1")).status, 404);
}

// Forty 'B's make a hash that no seeder has, so its lookup can only end by the 3 s metadata
// timeout.
TEST_F(StreamTest, AnUnknownHashAnswersTheEmptyListAfterTheTimeOutWithoutHoldingUpOthers) {
    RawClient waiting(server_->LinkPort());
    waiting.Send("vidmora:" + std::string(40, 'B'));
    // Meanwhile another client is answered as usual.
    EXPECT_NE(AskServer(server_->LinkPort(), "vmhome").find(Gbk("首页展示")), std::string::npos);
    // The waiting client gets the same answer as for an item the server does not know.
    EXPECT_EQ(waiting.ReadAnswer(20s).value_or("<no answer>"), BuildUnknownItemAnswer());
    EXPECT_FALSE(server_->Streams()->Holds(std::string(40, 'B'))) << "a torrent without metadata is not kept";
}

// When the library already holds the torrent and its clip, the answer must point at the library's
// play path, and the stream manager must not take the hash.
TEST_F(StreamTest, LibraryItemsWinOverTheSwarm) {
    TempLibrary library;
    fs::copy_file(swarm_->single.file, library.Dir() / "single.torrent");
    fs::copy_file(FixtureClip("clip-long.mp4"), library.Dir() / "Long Clip.mp4");
    vidmora::testing::TempDir cache("vidmora-stream-cache");
    CompanionServer server(StreamServerOptions(*swarm_, library.Dir(), cache.path()));
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    // AskServer rather than AskPatiently: no swarm is involved, so the answer should not need the
    // long wait.
    const std::string answer = AskServer(server.LinkPort(), "vidmora:" + swarm_->single.hash);
    EXPECT_NE(answer.find("/play/" + Sha1Hex("Long Clip.mp4") + "/1"), std::string::npos) << answer;
    EXPECT_FALSE(server.Streams()->Holds(swarm_->single.hash));
}

// A private server with its own cache, so eviction cannot touch the shared suite's cache.
TEST_F(StreamTest, TheCacheCapRemovesTheLeastRecentlyPlayedTorrent) {
    vidmora::testing::TempDir cache("vidmora-stream-cache");
    ServerOptions options = StreamServerOptions(*swarm_, library_->Dir(), cache.path());
    // Room for either clip, not for both.
    options.streams->cacheCap = fs::file_size(FixtureClip("clip-sound.mp4")) + 30000;
    CompanionServer server(options);
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    // Each torrent is expected to get a folder named by its hash in the cache.
    const fs::path first = fs::path(cache.path()) / swarm_->small.hash;
    const fs::path second = fs::path(cache.path()) / swarm_->other.hash;

    const std::string small_media = MediaOf(AskPatiently(server.LinkPort(), "vidmora:" + swarm_->small.hash));
    EXPECT_EQ(HttpGet(small_media).body.size(), fs::file_size(FixtureClip("clip-sound.mp4")));
    const std::string other_media = MediaOf(AskPatiently(server.LinkPort(), "vidmora:" + swarm_->other.hash));
    EXPECT_EQ(HttpGet(other_media).body.size(), fs::file_size(FixtureClip("clip-silent.mp4")));
    // Polled because the removal is expected to happen some time after the second clip is played,
    // not during the read.
    EXPECT_TRUE(vidmora::testing::PollUntil([&] { return !fs::exists(first); }, 20s))
        << "the first torrent played stays in the cache";
    EXPECT_TRUE(fs::exists(second)) << "the torrent played last is kept";
    EXPECT_FALSE(server.Streams()->Holds(swarm_->small.hash));
}

// A file larger than the fixtures, seeded slowly by a seeder of its own.
struct SlowTorrent {
    // The same 2 MiB of bytes every run, because the generator has a fixed seed of 7.
    vidmora::testing::TempDir folder{"vidmora-swarm"};
    // 2 << 20 is 2,097,152 bytes.
    std::string bytes = std::string(2 << 20, '\0');
    MadeTorrent made;
    // The seeder is held in a unique_ptr so a test can reset it and take away the only source in
    // the middle of a read.
    std::unique_ptr<Seeder> seeder = std::make_unique<Seeder>(200 * 1024);

    explicit SlowTorrent(const Tracker& tracker) {
        const fs::path content = fs::path(folder.path()) / "Slow.mp4";
        std::mt19937 random(7);
        // Each 32-bit draw is narrowed to char, keeping only its low byte.
        for (char& b : bytes) b = static_cast<char>(random());
        std::ofstream(content, std::ios::binary) << bytes;
        made = MakeTestTorrent(content, fs::path(folder.path()) / "slow.torrent", tracker.AnnounceUrl());
        seeder->Seed(made, folder.path());
        EXPECT_TRUE(seeder->WaitUntilSeeding());
    }
};

// The read runs on its own thread so the test can remove the seeder while the read is in progress.
TEST_F(StreamTest, ASeederThatVanishesEndsTheReadWithAnError) {
    SlowTorrent slow(swarm_->tracker);
    const std::string media = MediaOf(AskPatiently(server_->LinkPort(), "vidmora:" + slow.made.hash));
    HttpResult result;
    std::thread reader([&] { result = HttpGet(media); });
    // Once part of the file has come, the only seeder goes.
    EXPECT_TRUE(vidmora::testing::PollUntil([&] { return server_->Streams()->CacheBytes() > 200000; }, 30s));
    slow.seeder.reset();
    // result is written by the reader thread and read only after the join.
    reader.join();
    EXPECT_LT(result.body.size(), slow.bytes.size()) << "the read ended early";
    // Whatever arrived must be an exact prefix of the file, not garbage filling the rest.
    EXPECT_TRUE(result.body == slow.bytes.substr(0, result.body.size())) << "what came is the file's start";
}

TEST_F(StreamTest, AClientThatGoesAwayTakesItsDeadlinesBack) {
    // A server that would wait for a stalled swarm for ten minutes: only the
    // client's going away can end its read.
    vidmora::testing::TempDir cache("vidmora-stream-cache");
    ServerOptions options = StreamServerOptions(*swarm_, library_->Dir(), cache.path());
    // With a 10-minute stall timeout, the stall cannot end the read within the test's 20 s poll.
    options.streams->stallTimeout = 10min;
    CompanionServer server(options);
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    SlowTorrent slow(swarm_->tracker);
    const std::string media = MediaOf(AskPatiently(server.LinkPort(), "vidmora:" + slow.made.hash));
    // The path is sent over a hand-made connection so the client can close the socket while its
    // response is still pending.
    const std::string path = media.substr(media.find("/media/"));
    {
        RawClient client(server.HttpPort());
        client.Send("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        // Waits until the server counts this connection as a reader before the seeder is removed.
        EXPECT_TRUE(vidmora::testing::PollUntil([&] { return server.Streams()->Readers(slow.made.hash) == 1; }, 10s));
        slow.seeder.reset();  // nothing more arrives: the read waits
    }
    // Leaving the block above closes the client. The reader count must fall back to zero well
    // before the stall timeout.
    EXPECT_TRUE(vidmora::testing::PollUntil([&] { return server.Streams()->Readers(slow.made.hash) == 0; }, 20s))
        << "the reader of a client that went away still holds its window";
}

// first lives in its own block, so it is destroyed before second starts on the same cache and its
// stored state is on disk.
TEST_F(StreamTest, AfterARestartTheResumeDataAnswersAtOnce) {
    vidmora::testing::TempDir cache("vidmora-stream-cache");
    ServerOptions options = StreamServerOptions(*swarm_, library_->Dir(), cache.path());
    {
        CompanionServer first(options);
        std::string error;
        ASSERT_TRUE(first.Start(&error)) << error;
        const std::string media = MediaOf(AskPatiently(first.LinkPort(), "vidmora:" + swarm_->small.hash));
        EXPECT_EQ(HttpGet(media).body, ReadFile(FixtureClip("clip-sound.mp4")));
    }
    // The expected stored state is a "<hash>.resume" file for the torrent and a "session.state"
    // file for the session.
    EXPECT_TRUE(fs::exists(fs::path(cache.path()) / (swarm_->small.hash + ".resume")));
    EXPECT_TRUE(fs::exists(fs::path(cache.path()) / "session.state"));

    // The metadata and the pieces come from what the first run stored.
    CompanionServer second(options);
    std::string error;
    ASSERT_TRUE(second.Start(&error)) << error;
    // AskServer's short wait is the check that the answer comes at once, without a swarm lookup.
    const std::string media = MediaOf(AskServer(second.LinkPort(), "vidmora:" + swarm_->small.hash));
    EXPECT_EQ(HttpGet(media).body, ReadFile(FixtureClip("clip-sound.mp4")));
}

TEST_F(StreamTest, AnUnreadTorrentIsPausedThenLeavesTheSessionKeepingItsFiles) {
    vidmora::testing::TempDir cache("vidmora-stream-cache");
    ServerOptions options = StreamServerOptions(*swarm_, library_->Dir(), cache.path());
    // Pause after 1 s without reads, removal from the session after 3 s; the 20 s poll below
    // covers both.
    options.streams->idlePause = 1s;
    options.streams->idleRemove = 3s;
    CompanionServer server(options);
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    const std::string media = MediaOf(AskPatiently(server.LinkPort(), "vidmora:" + swarm_->other.hash));
    EXPECT_EQ(HttpGet(media).body.size(), fs::file_size(FixtureClip("clip-silent.mp4")));
    EXPECT_TRUE(server.Streams()->Holds(swarm_->other.hash));
    EXPECT_TRUE(vidmora::testing::PollUntil([&] { return !server.Streams()->Holds(swarm_->other.hash); }, 20s));
    // Leaving the session keeps the downloaded file in the torrent's cache folder.
    EXPECT_TRUE(fs::exists(fs::path(cache.path()) / swarm_->other.hash / "Other.mp4"));
    // Asked again, it comes back from what the cache holds.
    const std::string again = MediaOf(AskPatiently(server.LinkPort(), "vidmora:" + swarm_->other.hash));
    EXPECT_EQ(HttpGet(again).body.size(), fs::file_size(FixtureClip("clip-silent.mp4")));
}

TEST_F(StreamTest, ACorruptPieceFromABadPeerIsNeverServed) {
    // An honest seeder that is slow and a bad peer that answers every
    // request at once with garbage: most first copies come from the bad one.
    vidmora::testing::TempDir folder("vidmora-swarm");
    const fs::path content = fs::path(folder.path()) / "Mixed.mp4";
    // 256 KiB of pseudo-random bytes with seed 11, so a corrupt block cannot match the real data
    // by chance.
    std::string bytes(256 * 1024, '\0');
    std::mt19937 random(11);
    for (char& b : bytes) b = static_cast<char>(random());
    std::ofstream(content, std::ios::binary) << bytes;
    MadeTorrent mixed =
        MakeTestTorrent(content, fs::path(folder.path()) / "mixed.torrent", swarm_->tracker.AnnounceUrl());
    Seeder honest(32 * 1024);
    honest.Seed(mixed, folder.path());
    ASSERT_TRUE(honest.WaitUntilSeeding());
    // The count given to the bad peer is 256 KiB divided by 16 KiB, which is 16.
    BadPeer bad(mixed.hash, static_cast<int>(bytes.size() / (16 * 1024)));
    swarm_->tracker.AddPeer("127.0.0.2", bad.Port());

    const std::string media = MediaOf(AskPatiently(server_->LinkPort(), "vidmora:" + mixed.hash));
    HttpResult whole = HttpGet(media);
    // Removed right after the read so later tests sharing the tracker do not meet the bad peer.
    swarm_->tracker.RemovePeer("127.0.0.2", bad.Port());
    EXPECT_EQ(whole.status, 200);
    EXPECT_TRUE(whole.body == bytes) << whole.body.size() << " bytes, "
                                     << std::count(whole.body.begin(), whole.body.end(), '\xEE') << " of them 0xEE";
    // The test only means something if the bad peer really served blocks and the server still
    // returned the exact file.
    EXPECT_GT(bad.BlocksServed(), 0) << "the bad peer was never asked: the test proves nothing";
}

// The log of a server, kept for the test to read.
struct KeptLog {
    // Sink is called from the server's threads while Has runs on the test thread, so both take the
    // mutex.
    std::mutex mutex;
    std::vector<std::string> lines;
    // The sink captures this: a KeptLog must outlive the server it is given to, which holds here
    // because each test declares log before server.
    std::function<void(const std::string&)> Sink() {
        return [this](const std::string& line) {
            if (std::getenv("VIDMORA_TEST_LOG")) std::fprintf(stderr, "%s\n", line.c_str());
            std::lock_guard lock(mutex);
            lines.push_back(line);
        };
    }
    bool Has(const std::string& part) {
        std::lock_guard lock(mutex);
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
};

TEST_F(StreamTest, WhatTheClientHandsOverFindsTheSwarmOfAServerThatKnowsNoTracker) {
    vidmora::testing::TempDir cache("vidmora-stream-cache");
    ServerOptions options = StreamServerOptions(*swarm_, library_->Dir(), cache.path());
    // With no tracker configured, peers can be found only through what the client sends on the
    // link.
    options.streams->trackers.clear();
    KeptLog log;
    options.streams->log = log.Sink();
    CompanionServer server(options);
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;

    // A magnet link's trackers, then its hash request.
    {
        RawClient client(server.LinkPort());
        // The trackers message is sent on the same connection before the hash request.
        client.Send(wire::MakeSizedMessage(wire::kTrackersPrefix,
                                           wire::TrackersBody(swarm_->small.hash, {swarm_->tracker.AnnounceUrl()})));
        client.Send("vidmora:" + swarm_->small.hash);
        const std::string media = MediaOf(client.ReadAnswer(20s).value_or("<no answer>"));
        EXPECT_TRUE(HttpGet(media).body == ReadFile(FixtureClip("clip-sound.mp4")));
    }
    // A whole .torrent whose announce names the tracker: its metadata is
    // the file's own, none comes from peers.
    {
        RawClient client(server.LinkPort());
        client.Send(wire::MakeSizedMessage(wire::kTorrentPrefix,
                                           std::string(swarm_->pack.bytes.begin(), swarm_->pack.bytes.end())));
        client.Send("vidmora:" + swarm_->pack.hash);
        const std::string list = client.ReadAnswer(20s).value_or("<no answer>");
        const std::vector<std::string> gcids = AllBetween(list, "gcid\": \"", "\", ");
        ASSERT_EQ(gcids.size(), 2u) << list;
        // gcids[1] is b.mp4, the silent clip.
        const std::string media = MediaOf(AskPatiently(server.LinkPort(), gcids[1]));
        EXPECT_TRUE(HttpGet(media).body == ReadFile(FixtureClip("clip-silent.mp4")));
    }
    // The log lines show the two ways metadata arrived: small from its swarm after a peer search,
    // pack from its torrent file with no peer search at all.
    EXPECT_TRUE(log.Has("stream " + swarm_->small.hash + ": looking for peers and metadata"));
    EXPECT_TRUE(log.Has("stream " + swarm_->small.hash + ": metadata of \"Small.mp4\" from its swarm"));
    EXPECT_TRUE(log.Has("stream " + swarm_->pack.hash + ": metadata of \"Pack\" from its torrent file"));
    EXPECT_FALSE(log.Has("stream " + swarm_->pack.hash + ": looking for peers and metadata"));

    // Without them the same server finds nothing.
    EXPECT_EQ(AskPatiently(server.LinkPort(), "vidmora:" + swarm_->other.hash), BuildUnknownItemAnswer());
}

TEST_F(StreamTest, TorrentDataThatDoesNotParseIsRefusedAndTheHashRequestStillAnswered) {
    vidmora::testing::TempDir cache("vidmora-stream-cache");
    ServerOptions options = StreamServerOptions(*swarm_, library_->Dir(), cache.path());
    KeptLog log;
    options.log = log.Sink();
    CompanionServer server(options);
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    const std::string& real = std::string(swarm_->single.bytes.begin(), swarm_->single.bytes.end());
    // Two unparsable bodies: text that is not bencoded, and the first half of a real torrent file.
    for (const std::string& body : {std::string("not bencoded"), real.substr(0, real.size() / 2)}) {
        RawClient client(server.LinkPort());
        client.Send(wire::MakeSizedMessage(wire::kTorrentPrefix, body));
        // The request that follows on the same connection must still be answered within 5 s.
        client.Send("vmhome");
        EXPECT_NE(client.ReadAnswer(5s).value_or("").find(Gbk("首页展示")), std::string::npos);
    }
    EXPECT_TRUE(log.Has("link torrent file refused: it does not parse"));
    // A refused torrent must not enter the stream manager.
    EXPECT_EQ(server.Streams()->TorrentCount(), 0u);
}

TEST_F(StreamTest, ATorrentLookedUpButNeverReadDownloadsNoPieces) {
    vidmora::testing::TempDir cache("vidmora-stream-cache");
    CompanionServer server(StreamServerOptions(*swarm_, library_->Dir(), cache.path()));
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    const std::string list = AskPatiently(server.LinkPort(), "vidmora:" + swarm_->pack.hash);
    const std::vector<std::string> gcids = AllBetween(list, "gcid\": \"", "\", ");
    ASSERT_EQ(gcids.size(), 2u) << list;
    // Long enough for a whole clip to come from a seeder on loopback.
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(server.Streams()->DownloadedBytes(swarm_->pack.hash), 0);
    // Once played, it is fetched: the figure above could have been more.
    const std::string media = MediaOf(AskPatiently(server.LinkPort(), gcids[0]));
    EXPECT_TRUE(HttpGet(media).body == ReadFile(FixtureClip("clip-sound.mp4")));
    EXPECT_GT(server.Streams()->DownloadedBytes(swarm_->pack.hash), 0);
}

TEST_F(StreamTest, ALookedUpSingleVideoHasItsFirstPiecesComingBeforeAnyRead) {
    // Its answer is its play addresses, which the client plays at once: the
    // pieces are on their way while the player starts.
    vidmora::testing::TempDir cache("vidmora-stream-cache");
    CompanionServer server(StreamServerOptions(*swarm_, library_->Dir(), cache.path()));
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    const std::string answer = AskPatiently(server.LinkPort(), "vidmora:" + swarm_->single.hash);
    // Only the lookup has happened here, yet bytes must start arriving.
    EXPECT_TRUE(vidmora::testing::PollUntil([&] { return server.Streams()->DownloadedBytes(swarm_->single.hash) > 0; },
                                            10s))
        << "nothing came before the first read";
    // With no HTTP read yet, the early bytes cannot come from a reader.
    EXPECT_EQ(server.Streams()->Readers(swarm_->single.hash), 0);
    // The first reader takes over and gets the clip exactly.
    EXPECT_TRUE(HttpGet(MediaOf(answer)).body == ReadFile(FixtureClip("clip-long.mp4")));
}

// AddressSanitizer's red zones and its quarantine of freed blocks grow every
// allocation; the bound is meant for the program users run.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kFloodGrowthBound = 48u << 20;
#else
// 24u << 20 is 24 MiB; the sanitizer build allows 48 MiB.
constexpr std::size_t kFloodGrowthBound = 24u << 20;
#endif

// Reads the test process's own resident size, and the server runs inside that process. A line
// "VmRSS:   123456 kB" gives 123456 * 1024 = 126418944; stoul skips the spaces and stops at " kB".
// If no VmRSS line is found, the result is 0.
std::size_t ResidentBytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:")) return std::stoul(line.substr(6)) * 1024;
    return 0;
}

TEST(StreamFlood, TenThousandRandomHashesLeaveAHelloAnsweredAtOnceAndTheSessionBounded) {
    TempLibrary library;
    vidmora::testing::TempDir cache("vidmora-stream-cache");
    ServerOptions options;
    options.library = library.Dir();
    options.linkPort = 0;
    options.httpPort = 0;
    // Built by hand rather than through StreamOptions, so no tracker from the swarm is set.
    options.streams = TorrentStreamOptions();
    options.streams->cache = cache.path();
    options.streams->dht = false;
    options.streams->peerInterfaces = "127.0.0.1:0";
    options.streams->metadataTimeout = 2s;
    CompanionServer server(options);
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    EXPECT_NE(AskServer(server.LinkPort(), "vmhome").find(Gbk("首页展示")), std::string::npos);
    const std::size_t before = ResidentBytes();

    std::mt19937_64 random(23);
    std::vector<std::thread> flooders;
    for (int c = 0; c < 10; ++c) {
        std::string hashes;
        for (int i = 0; i < 1000; ++i) {
            // The format gives 16 + 16 + 8 = 40 hexadecimal digits, and the 41st byte holds
            // snprintf's terminating NUL.
            char hex[41];
            std::snprintf(hex, sizeof hex, "%016llX%016llX%08X", static_cast<unsigned long long>(random()),
                          static_cast<unsigned long long>(random()), static_cast<unsigned>(random()));
            // Each request is 8 + 40 = 48 bytes, so each client sends 48000 bytes.
            hashes += "vidmora:" + std::string(hex, 40);
        }
        flooders.emplace_back([port = server.LinkPort(), hashes] {
            RawClient client(port);
            // 4800 bytes is exactly 100 requests of 48 bytes, so each send ends on a request
            // boundary. Each flooder then waits up to 2 s for the server to close its link.
            for (std::size_t at = 0; at < hashes.size(); at += 4800) client.Send(hashes.substr(at, 4800));
            client.ClosedByServer(2s);
        });
    }
    std::chrono::milliseconds slowest{0};
    std::size_t most_torrents = 0;
    // Eight probes about 200 ms apart, taken while the flood runs, record the slowest hello round
    // trip and the peak torrent count.
    for (int i = 0; i < 8; ++i) {
        const auto asked = std::chrono::steady_clock::now();
        EXPECT_NE(AskServer(server.LinkPort(), "vmhome").find(Gbk("首页展示")), std::string::npos);
        slowest = std::max(slowest, std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - asked));
        most_torrents = std::max(most_torrents, server.Streams()->TorrentCount());
        std::this_thread::sleep_for(200ms);
    }
    for (std::thread& t : flooders) t.join();
    EXPECT_LT(slowest, 1s) << "a hello waited behind the flood";
    // The peak number of looked-up torrents must never exceed the total in LookupLimits().
    EXPECT_LE(most_torrents, static_cast<std::size_t>(LookupLimits().total));
    EXPECT_LT(ResidentBytes(), before + kFloodGrowthBound) << "resident before: " << before;
    // The looked-up torrents leave once their time is up.
    EXPECT_TRUE(vidmora::testing::PollUntil([&] { return server.Streams()->TorrentCount() == 0; }, 10s));
}

}  // namespace
}  // namespace vidmora::server::test
