#include "source/link_input.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <libtorrent/hasher.hpp>

#include "platform/event_loop.h"
#include "source/builtin_settings.h"
#include "source/user_settings.h"
#include "tests/source/recording_link.h"
#include "tests/support/poll_until.h"
#include "tests/support/temp_dir.h"
#include "text/encoding.h"
#include "text/hex.h"

namespace vidmora {
namespace {

const Text kHash = "0123456789ABCDEF0123456789ABCDEF01234567";

struct LinkInputFixture : ::testing::Test {
    platform::EventLoop loop;
    SourceState state;
    AppSeams seams;
    ServerLink link;
    platform::SupersedingWorker worker;
    SourceContext ctx{state, seams, link, worker};
    testing::RecordedSends sent = testing::RecordSends(link);
    std::vector<Text> notices;
    Text box;
    // Clipboard reads asked for and not answered yet.
    std::vector<std::function<void(const Text&)>> clipboardReads;

    void SetUp() override {
        seams.showNotice = [this](const Text& t) { notices.push_back(t); };
        seams.linkBoxText = [this] { return box; };
        seams.setLinkBoxText = [this](const Text& t) { box = t; };
        seams.requestClipboardText = [this](std::function<void(const Text&)> arrived) {
            clipboardReads.push_back(std::move(arrived));
        };
    }
    // Waits, without turning the UI loop, until the worker's jobs have ended
    // (and so posted whatever they post).
    void WaitForWorker() {
        ASSERT_TRUE(testing::PollUntil([&] { return worker.RunningThreads() == 0; }, std::chrono::seconds(5)))
            << "the link worker did not end";
    }
    // The link request is made on the worker and sent from the UI thread:
    // the job's end, then one turn of the loop, make the send visible.
    void Settle() {
        WaitForWorker();
        loop.ProcessPending();
    }
    void Play() {
        OnPlayClicked(ctx);
        Settle();
    }
};

TEST(LinkInputDecision, MagnetLinksAndOtherText) {
    using K = LinkInputDecision;
    struct Case {
        Text box;
        K::Kind kind;
        Text hash;
    } cases[] = {
        {"  magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567  ", K::kHash, kHash},
        {"MAGNET:?XT=URN:BTIH:" + kHash, K::kHash, kHash},
        {"magnet:?xt=urn:btih:" + kHash + "&dn=film", K::kHash, kHash},
        // A 32-character base32 hash alone is too short; with &dn= behind it
        // its first 40 characters go out, &DN= included.
        {"magnet:?xt=urn:btih:ABCDEFGHIJKLMNOPQRSTUVWXYZ234567", K::kBadMagnet, ""},
        {"magnet:?xt=urn:btih:ABCDEFGHIJKLMNOPQRSTUVWXYZ234567&dn=longname", K::kHash,
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567&DN=LONG"},
        {Gbk("　") + "magnet:?xt=urn:btih:" + kHash, K::kHash, kHash},
        {"", K::kNothingEntered, ""},
        {"   ", K::kNothingEntered, ""},
        {Gbk(settings::kLinkBoxPlaceholderUtf8), K::kNothingEntered, ""},
        {"ed2k://|file|a b.avi|1|X|/", K::kLink, ""},
        {"\t", K::kLink, ""},  // tabs stay, so the text is not empty
    };
    for (const Case& c : cases) {
        const LinkInputDecision d = DecideLinkInput(c.box);
        EXPECT_EQ(d.kind, c.kind) << c.box;
        EXPECT_EQ(d.hash, c.hash) << c.box;
    }
}

TEST(LinkInputDecision, AMagnetLinksTrackersAreItsTrValuesDecoded) {
    struct Case {
        std::string box;
        std::vector<std::string> trackers;
    } cases[] = {
        {"magnet:?xt=urn:btih:" + kHash, {}},
        {"magnet:?xt=urn:btih:" + kHash + "&tr=http%3A%2F%2F127.0.0.1%3A6969%2Fannounce",
         {"http://127.0.0.1:6969/announce"}},
        {"magnet:?xt=urn:btih:" + kHash + "&dn=a&TR=udp://t.example:80&tr.1=http://u/a&x.pe=1.2.3.4:5",
         {"udp://t.example:80", "http://u/a"}},
        {"magnet:?xt=urn:btih:" + kHash + "&tr=&tr&tr=http://first/a", {"http://first/a"}},
        {"magnet:?xt=urn:btih:" + kHash + "&tr=http://a/%0Aevil", {}},  // a line break would split the list
    };
    for (const Case& c : cases) {
        const LinkInputDecision d = DecideLinkInput(c.box);
        EXPECT_EQ(d.kind, LinkInputDecision::kHash) << c.box;
        EXPECT_EQ(d.trackers, c.trackers) << c.box;
    }
}

TEST_F(LinkInputFixture, MagnetLinkSendsTheHashRequestAfterTheNotice) {
    state.subfileGcids = {"old"};
    box = " magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567 ";
    Play();
    ASSERT_EQ(*sent, std::vector<std::string>{"vidmora:" + kHash});
    EXPECT_EQ(notices, std::vector<Text>{Gbk("开始分析视频来源信息,用于加速视频播放...")});
    EXPECT_TRUE(state.subfileGcids.Empty());
}

TEST_F(LinkInputFixture, AMagnetLinksTrackersGoRightBeforeItsHashRequest) {
    box = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&tr=http%3A%2F%2Ft%2Fa&tr=udp://u:1";
    Play();
    const std::string body = kHash + "\nhttp://t/a\nudp://u:1";
    EXPECT_EQ(*sent, (std::vector<std::string>{"vmtrackers:" + std::to_string(body.size()) + ":" + body,
                                               "vidmora:" + kHash}));
}

TEST_F(LinkInputFixture, RefusedInputShowsItsNoticeAndSendsNothing) {
    for (auto [text, notice] : {std::pair<Text, Text>{"", Gbk("没有输入磁力链!!!")},
                                {"magnet:?xt=urn:btih:1234", Gbk("输入的磁力链无法分析!!!")}}) {
        notices.clear();
        box = text;
        Play();
        EXPECT_TRUE(sent->empty());
        EXPECT_EQ(notices, std::vector<Text>{notice});
    }
}

TEST_F(LinkInputFixture, OtherLinksGoWholeAndPercentEncodedBehindThePrefix) {
    state.subfileNames = {"old"};
    box = "ed2k://|file|a b.avi|1|X|/";
    Play();
    ASSERT_EQ(sent->size(), 1u);
    const std::string& m = (*sent)[0];
    EXPECT_EQ(m.rfind(LinkAnalysisPrefix(), 0), 0u);
    EXPECT_EQ(m.substr(LinkAnalysisPrefix().size()),
              "%65%64%32%6B%3A%2F%2F%7C%66%69%6C%65%7C%61%20%62%2E%61%76%69%7C%31%7C%58%7C%2F");
    EXPECT_EQ(notices, std::vector<Text>{Gbk("开始分析视频来源信息,用于加速视频播放...")});
    EXPECT_TRUE(state.subfileNames.Empty());
}

TEST_F(LinkInputFixture, ANewLinkSupersedesTheRequestOfThePreviousOne) {
    // Two link plays before the UI loop turns: whether or not the first
    // worker has posted its request yet, only the second goes out.
    box = "http://a/1";
    OnPlayClicked(ctx);
    box = "http://a/2";
    Play();
    ASSERT_EQ(sent->size(), 1u);
    EXPECT_EQ(sent->back().substr(LinkAnalysisPrefix().size()), "%68%74%74%70%3A%2F%2F%61%2F%32");
    // Both showed the analysing notice.
    const Text analysing = Gbk("开始分析视频来源信息,用于加速视频播放...");
    EXPECT_EQ(notices, (std::vector<Text>{analysing, analysing}));
}

TEST_F(LinkInputFixture, ALinkRequestAfterItsOwnerIsGoneIsDropped) {
    // The request is posted, but the worker is stopped (as when the client
    // closes) before the loop turns: nothing goes out.
    box = "http://a/1";
    OnPlayClicked(ctx);
    WaitForWorker();
    worker.Stop();
    loop.ProcessPending();
    EXPECT_TRUE(sent->empty());
}

TEST_F(LinkInputFixture, LinkBoxPressTakesTheClipboardOnlyWhenTheBoxHoldsText) {
    box = "";
    OnLinkBoxPressed(ctx);
    EXPECT_TRUE(clipboardReads.empty()) << "an empty box does not read the clipboard";
    struct Case {
        Text clipboard;
    } cases[] = {{"magnet:x"}, {""}};
    for (const Case& c : cases) {
        box = Gbk(settings::kLinkBoxPlaceholderUtf8);
        OnLinkBoxPressed(ctx);
        ASSERT_EQ(clipboardReads.size(), 1u);
        EXPECT_EQ(box, Gbk(settings::kLinkBoxPlaceholderUtf8)) << "the box changes when the text comes";
        auto arrived = std::move(clipboardReads.front());
        clipboardReads.clear();
        arrived(c.clipboard);
        EXPECT_EQ(box, c.clipboard);
    }
}

// A file with the given bytes at `name` (which may hold folders) inside a
// folder of the test's own.
class TempFile {
public:
    TempFile(const std::string& name, const std::string& bytes) : path_(folder_.path() + "/" + name) {
        std::filesystem::create_directories(std::filesystem::path(path_).parent_path());
        std::ofstream(path_, std::ios::binary) << bytes;
    }
    const std::string& path() const { return path_; }

private:
    testing::TempDir folder_{"vidmora-linktest"};
    std::string path_;
};

// A one-file torrent; the SHA-1 of its info dictionary was worked out apart
// from the client.
const std::string kTorrent =
    "d8:announce20:http://127.0.0.1:1/a4:infod6:lengthi5e4:name8:clip.mp412:piece "
    "lengthi16384e6:pieces20:AAAAAAAAAAAAAAAAAAAAee";
const Text kTorrentHash = "A68F6D9B8B1E9CCA4154AFB7C0F51776CA54DCFD";

TEST_F(LinkInputFixture, TorrentFilesTravelWholeRightBeforeTheirInfoHash) {
    TempFile file("Film.TORRENT", kTorrent);
    OpenTorrentFile(ctx, file.path());
    Settle();
    EXPECT_EQ(*sent, (std::vector<std::string>{"vmtorrent:" + std::to_string(kTorrent.size()) + ":" + kTorrent,
                                               "vidmora:" + kTorrentHash}));
    EXPECT_TRUE(state.torrentJustOpened);
    EXPECT_EQ(state.currentTorrent.infoHash, kTorrentHash);
}

TEST_F(LinkInputFixture, TorrentNameTestAndUnreadableFiles) {
    TempFile notTorrent("film.avi", kTorrent);
    OpenTorrentFile(ctx, notTorrent.path());
    EXPECT_EQ(notices, std::vector<Text>{Gbk("检测该文件不是BT种子!!!")});
    EXPECT_TRUE(sent->empty());
    EXPECT_FALSE(state.torrentJustOpened);

    // The name test looks at folders too.
    TempFile inFolder("torrents/film.avi", "not bencoded");
    EXPECT_EQ(ReadTorrentInfoHash("/nonexistent/x.torrent"), "");
    EXPECT_EQ(ReadTorrentInfoHash(inFolder.path()), "");
}

TEST_F(LinkInputFixture, ABrokenOrOversizedTorrentGetsItsNoticeAndChangesNothing) {
    TempFile broken("torrents/film.avi", "not bencoded");
    TempFile truncated("cut.torrent", kTorrent.substr(0, kTorrent.size() / 2));
    TempFile oversized("big.torrent", "");
    std::filesystem::resize_file(oversized.path(), (8u << 20) + 1);
    const Text brokenNotice = Gbk("种子文件已损坏,无法分析!!!");
    const Text tooLargeNotice = Gbk("种子文件太大,无法打开!!!");
    struct Case {
        std::string path;
        Text notice;
        TorrentFileRead::Problem problem;
    } cases[] = {
        {broken.path(), brokenNotice, TorrentFileRead::kUnreadable},
        {truncated.path(), brokenNotice, TorrentFileRead::kUnreadable},
        {"/nonexistent/x.torrent", brokenNotice, TorrentFileRead::kUnreadable},
        {oversized.path(), tooLargeNotice, TorrentFileRead::kTooLarge},
    };
    for (const Case& c : cases) {
        state.currentTorrent = TorrentInfo{kHash};
        state.subfileNames = {"kept"};
        notices.clear();
        OpenTorrentFile(ctx, c.path);
        Settle();
        EXPECT_EQ(ReadTorrentFile(c.path).problem, c.problem) << c.path;
        EXPECT_EQ(notices, std::vector<Text>{c.notice}) << c.path;
        EXPECT_TRUE(sent->empty()) << c.path;
        EXPECT_FALSE(state.torrentJustOpened) << c.path;
        EXPECT_EQ(state.currentTorrent.infoHash, kHash) << c.path;
        EXPECT_EQ(state.subfileNames.Count(), 1u) << c.path;
    }
}

// A one-file torrent of `pieces` pieces (20 bytes each in the file) and the
// SHA-1 of its info dictionary, as the test wrote it.
struct BuiltTorrent {
    std::string bytes;
    Text hash;
};
BuiltTorrent TorrentOfPieces(std::size_t pieces) {
    const std::string info = "d6:lengthi" + std::to_string(pieces * 16384) +
                             "e4:name8:clip.mp412:piece lengthi16384e6:pieces" + std::to_string(pieces * 20) + ":" +
                             std::string(pieces * 20, 'A') + "e";
    const lt::sha1_hash digest = lt::hasher(info.data(), static_cast<int>(info.size())).final();
    return {"d8:announce20:http://127.0.0.1:1/a4:info" + info + "e",
            HexEncode(std::string_view(digest.data(), digest.size()))};
}

TEST_F(LinkInputFixture, ALargeTorrentFileIsReadOffTheUiThreadAndItsStepsFollowInOrder) {
    // Close to the size cap: reading and parsing it takes the worker a while.
    const BuiltTorrent large = TorrentOfPieces(((8u << 20) - 200) / 20);
    ASSERT_LE(large.bytes.size(), 8u << 20);
    TempFile file("large.torrent", large.bytes);
    std::vector<std::string> steps;  // notices and sends, in the order they happen
    seams.showNotice = [&](const Text& t) { steps.push_back("notice " + GbkToUtf8(t)); };
    OpenTorrentFile(ctx, file.path());
    // The call has returned to the loop: nothing is done until the worker's
    // result is applied there.
    EXPECT_TRUE(steps.empty());
    EXPECT_TRUE(sent->empty());
    EXPECT_FALSE(state.torrentJustOpened);
    Settle();
    EXPECT_EQ(steps, std::vector<std::string>{"notice 开始分析视频来源信息,用于加速视频播放..."});
    ASSERT_EQ(sent->size(), 2u);
    EXPECT_EQ((*sent)[0], "vmtorrent:" + std::to_string(large.bytes.size()) + ":" + large.bytes);
    EXPECT_EQ((*sent)[1], "vidmora:" + large.hash);
    EXPECT_TRUE(state.torrentJustOpened);
    EXPECT_EQ(state.currentTorrent.infoHash, large.hash);
}

TEST_F(LinkInputFixture, ANewerRequestSupersedesATorrentFileStillBeingRead) {
    const BuiltTorrent large = TorrentOfPieces(((8u << 20) - 200) / 20);
    TempFile first("first.torrent", large.bytes);
    TempFile second("second.torrent", kTorrent);
    TempFile broken("broken.torrent", "not bencoded");
    // A second drop: only the second file is opened.
    OpenTorrentFile(ctx, first.path());
    OpenTorrentFile(ctx, second.path());
    Settle();
    EXPECT_EQ(*sent, (std::vector<std::string>{"vmtorrent:" + std::to_string(kTorrent.size()) + ":" + kTorrent,
                                               "vidmora:" + kTorrentHash}));
    EXPECT_EQ(state.currentTorrent.infoHash, kTorrentHash);
    // A magnet link played meanwhile: only its hash is asked for, and a
    // broken file superseded so gets no notice.
    sent->clear();
    notices.clear();
    for (const std::string& path : {first.path(), broken.path()}) {
        OpenTorrentFile(ctx, path);
        box = "magnet:?xt=urn:btih:" + kHash;
        Play();
    }
    EXPECT_EQ(*sent, (std::vector<std::string>{"vidmora:" + kHash, "vidmora:" + kHash}));
    EXPECT_EQ(notices, std::vector<Text>(2, Gbk("开始分析视频来源信息,用于加速视频播放...")));
    EXPECT_EQ(state.currentTorrent.infoHash, kTorrentHash);
    // A newer link request: the same.
    sent->clear();
    OpenTorrentFile(ctx, first.path());
    box = "http://example.com/film.mp4";
    Play();
    ASSERT_EQ(sent->size(), 1u);
    EXPECT_EQ((*sent)[0].rfind(LinkAnalysisPrefix(), 0), 0u);
}

TEST_F(LinkInputFixture, TheChooserAnswersLaterAndOnlyAChosenFileIsOpened) {
    std::function<void(const std::filesystem::path&)> answer;
    seams.chooseTorrentFile = [&](std::function<void(const std::filesystem::path&)> chosen) {
        answer = std::move(chosen);
    };
    // Cancelled: the chooser never answers (or answers no file).
    OnOpenTorrentClicked(ctx);
    ASSERT_TRUE(answer);
    answer({});
    EXPECT_TRUE(sent->empty());
    EXPECT_TRUE(notices.empty());
    // Chosen: the file is opened once the answer comes, not before.
    OnOpenTorrentClicked(ctx);
    EXPECT_TRUE(sent->empty());
    TempFile chosen("torrents/film.avi", "not bencoded");
    answer(chosen.path());
    Settle();
    EXPECT_TRUE(sent->empty());
    EXPECT_EQ(notices, std::vector<Text>{Gbk("种子文件已损坏,无法分析!!!")});
}

TEST_F(LinkInputFixture, ResultListDoubleClick) {
    int row = 0;
    seams.resultListCurrentRow = [&] { return row; };
    const TextList resultHashes = {"aa", "bb"};
    OnResultListDoubleClicked(ctx, resultHashes);  // no current row
    row = 3;                                       // past the hashes
    OnResultListDoubleClicked(ctx, resultHashes);
    EXPECT_TRUE(sent->empty());
    row = 2;
    OnResultListDoubleClicked(ctx, resultHashes);
    EXPECT_EQ(*sent, std::vector<std::string>{"vidmora:BB"});
}

}  // namespace
}  // namespace vidmora
