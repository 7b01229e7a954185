// End to end: a search in the main window against vidmora-server, with real
// input, in namespaces of its own (the server on its fixed ports). The outer
// test makes the library and starts the server and this same program inside
// the namespaces; the inner test (run only there) builds the main window in
// its process and drives it with xdotool: a Chinese keyword typed through
// the input-method path, Enter, both paging buttons, a double click that
// plays a row, two quick searches, and a site that never answers. A second
// pair of tests puts a Torznab indexer and a swarm behind the server: the
// indexer's rows are listed and a row known only by its .torrent plays from
// the swarm.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "base/broken_pipes.h"
#include "platform/display_connection.h"
#include "platform/event_loop.h"
#include "platform/process.h"
#include "tests/e2e/namespace_run.h"
#include "tests/support/loopback.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_server.h"
#include "text/encoding.h"
#include "toolkit/core/resources.h"

namespace vidmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kServer = VIDMORA_BINARY_DIR "/server/vidmora-server";
const std::string kSwarm = VIDMORA_BINARY_DIR "/tests/e2e/swarm_helper";
const std::string kIndexer = VIDMORA_BINARY_DIR "/tests/e2e/indexer_helper";
const fs::path kFixtures = VIDMORA_SOURCE_DIR "/tests/fixtures";
constexpr const char* kInside = "VIDMORA_SEARCH_E2E_INSIDE";

std::string SelfPath() { return fs::read_symlink("/proc/self/exe").string(); }

TEST(SearchE2e, ASearchInTheMainWindowListsPagesAndPlays) {
    if (std::getenv(kInside)) GTEST_SKIP() << "the outer test";
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    if (!testing::NamespacesPermitted()) GTEST_SKIP() << "namespaces are not permitted here";
    // Twelve films named in Chinese (two pages of ten) and one other.
    testing::TempDir folder("vidmora-search-lib");
    const fs::path dir = folder.path();
    fs::create_directories(dir / "films");
    for (int i = 1; i <= 12; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "films/中文片名 %02d.mp4", i);
        fs::copy_file(kFixtures / "clip-long.mp4", dir / name);
    }
    fs::copy_file(kFixtures / "clip-sound.mp4", dir / "films/Other.mp4");
    const std::string script = kServer + " --library '" + dir.string() +
                               "' --no-streaming --quiet &\n"
                               "for i in $(seq 100); do (exec 3<>/dev/tcp/127.0.0.1/7210) 2>/dev/null && break; sleep 0.1; done\n" +
                               std::string(kInside) + "=1 '" + SelfPath() + "' --gtest_filter='SearchE2eInside.Typed*'\n";
    const testing::ScriptResult r = testing::RunInNamespace("exec bash -c '" + [&] {
        std::string quoted;
        for (char c : script) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return quoted;
    }() + "'", 200);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos) << r.output;
}

TEST(SearchE2e, AnIndexersRowsAreListedAndATorrentOnlyRowPlaysFromItsSwarm) {
    if (std::getenv(kInside)) GTEST_SKIP() << "the outer test";
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    if (!testing::NamespacesPermitted()) GTEST_SKIP() << "namespaces are not permitted here";
    // Waits for a line in a helper's output, or gives up with its output.
    auto await = [](const std::string& pattern, const std::string& file) {
        return "i=0\nuntil grep -q '" + pattern + "' \"" + file + "\"; do\n"
               "  i=$((i+1)); if [ $i -ge 300 ]; then echo 'e2e: no " + pattern + " in " + file + "'; cat \"" + file +
               "\"; exit 3; fi\n  sleep 0.1\ndone\n";
    };
    const std::string script =
        "mkdir -p \"$TMPDIR/library\"\n" + kSwarm + " \"$TMPDIR/swarm\" " + (kFixtures / "clip-long.mp4").string() +
        " > \"$TMPDIR/swarm.txt\" &\n" + await("^ready", "$TMPDIR/swarm.txt") +
        "tracker=$(sed -n 's/^tracker //p' \"$TMPDIR/swarm.txt\")\n" + kIndexer +
        " \"$TMPDIR/swarm/clip-long.mp4.torrent\" 'Clip from the swarm' > \"$TMPDIR/indexer.txt\" &\n" +
        await("^indexer", "$TMPDIR/indexer.txt") +
        "indexer=$(sed -n 's/^indexer //p' \"$TMPDIR/indexer.txt\")\n" + kServer +
        " --library \"$TMPDIR/library\" --no-dht --tracker \"$tracker\" --peer-port 0 --cache \"$TMPDIR/cache\" "
        "--torznab \"$indexer\" --torznab-key e2e &\n"
        "for i in $(seq 100); do (exec 3<>/dev/tcp/127.0.0.1/7210) 2>/dev/null && break; sleep 0.1; done\n" +
        std::string(kInside) + "=1 '" + SelfPath() + "' --gtest_filter='SearchE2eInside.Indexer*'\n";
    const testing::ScriptResult r = testing::RunInNamespace(script, 200);
    SCOPED_TRACE("the whole output:\n" + r.output);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos);
    // The torrent fetched for the search was handed to the streams: its
    // metadata was there at once, no peer was asked for it.
    EXPECT_NE(r.output.find("metadata of \"clip-long.mp4\""), std::string::npos);
    EXPECT_EQ(r.output.find("looking for peers and metadata"), std::string::npos);
}

// Drives the main window with xdotool while the loop keeps turning.
class SearchE2eInside : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv(kInside)) GTEST_SKIP() << "runs inside the namespaces only";
        IgnoreBrokenPipes();
        std::string error;
        display_ = platform::testing::OpenSharedDisplay(loop_, &error);
        ASSERT_TRUE(display_) << error;
        toolkit::ToolkitStartup();
        window_ = app::MainWindow::Create({});
        ASSERT_TRUE(window_);
        ASSERT_TRUE(loop_.RunUntil([&] { return window_->link.Connected(); }, 20s));
    }
    void TearDown() override {
        window_.reset();
        display_.reset();
    }

    void Xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        Run(std::move(args));
    }
    // Runs a program and keeps the loop turning until it ends.
    void Run(std::vector<std::string> args) {
        auto child = platform::SpawnProcess(args, {});
        ASSERT_TRUE(child);
        auto tick = loop_.AddTimer(20ms, 20ms, [] {});
        std::optional<int> status;
        loop_.RunUntil([&] { return (status = child->TryWait()).has_value(); }, 20s);
        loop_.CancelTimer(tick);
        EXPECT_EQ(status, 0);
    }
    // Screen point of the middle of a control of the source view (and of a
    // row of the result list, when given).
    platform::Point Middle(toolkit::Control& c, float dy = -1) {
        const toolkit::RectF b = c.bounds();
        const int y = dy < 0 ? int(b.top + b.height / 2) : int(b.top + dy);
        return window_->home.panel.window().ClientToScreen({int(b.left + b.width / 2), y});
    }
    void Click(platform::Point p, int clicks = 1) {
        Xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y), "click", "--repeat", std::to_string(clicks),
                 "--delay", "80", "1"});
    }
    bool Until(const std::function<bool()>& done) { return loop_.RunUntil(done, 30s); }
    // A picture of the window, into the file the variable names (if set).
    void KeepPicture(const char* variable) {
        const char* shot = std::getenv(variable);
        if (!shot) return;
        loop_.RunUntil([] { return false; }, 500ms);
        const platform::Point at = window_->window().ClientToScreen({0, 0});
        const platform::Size size = window_->window().ClientSize();
        Run({"import", "-window", "root", "-crop",
             std::to_string(size.width) + "x" + std::to_string(size.height) + "+" + std::to_string(at.x) + "+" +
                 std::to_string(at.y),
             "+repage", shot});
    }
    Text PageLabel() { return U16ToGbk(window_->home.pageLabel.Caption()); }
    int Rows() { return window_->home.resultList.ItemCount(); }

    platform::EventLoop loop_;
    std::unique_ptr<platform::DisplayConnection> display_;
    std::unique_ptr<app::MainWindow> window_;
};

TEST_F(SearchE2eInside, TypedKeywordEnterPagingDoubleClickQuickSearchesAndASilentSite) {
    app::HomeScreen& home = window_->home;
    // The Chinese keyword, typed into the box, then Enter.
    ASSERT_TRUE(Until([&] { return home.panel.window().IsVisible(); }));
    // Two spare keys carry the two characters, as a Chinese keyboard layout
    // would; their key presses go through the input method's lookup.
    // (xdotool's own way, a key remapped for each character and mapped back
    // at once, races the client's reading of the new keyboard map.)
    Run({"xmodmap", "-e", "keycode 247 = U4E2D", "-e", "keycode 248 = U6587"});
    Click(Middle(home.keywordBox));
    Xdotool({"key", "--delay", "60", "U4E2D", "U6587"});
    ASSERT_TRUE(Until([&] { return home.keywordBox.EditText() == Gbk("中文"); })) << home.keywordBox.EditText();
    Xdotool({"key", "Return"});
    ASSERT_TRUE(Until([&] { return Rows() == 10; })) << Rows();
    EXPECT_EQ(PageLabel(), "1\\2");
    EXPECT_EQ(home.resultList.ItemText(1, 2), Gbk("中文片名 01"));
    EXPECT_EQ(home.resultList.ItemText(1, 1), Gbk("1、"));
    // For the README: VIDMORA_SEARCH_SCREENSHOT=FILE.png keeps a picture of
    // the window with its first page.
    KeepPicture("VIDMORA_SEARCH_SCREENSHOT");

    Click(Middle(home.nextPageButton));
    ASSERT_TRUE(Until([&] { return Rows() == 2; })) << Rows();
    EXPECT_EQ(PageLabel(), "2\\2");
    EXPECT_EQ(home.resultList.ItemText(2, 2), Gbk("中文片名 12"));
    Click(Middle(home.nextPageButton));
    ASSERT_TRUE(Until([&] { return window_->state.notice.noticeText == Gbk("已经是最后一页了!"); }));
    Click(Middle(home.previousPageButton));
    ASSERT_TRUE(Until([&] { return Rows() == 10; })) << Rows();
    EXPECT_EQ(PageLabel(), "1\\2");

    // A double click on the third row plays it.
    const toolkit::RectF row = home.resultList.ItemRect(3);
    Click(Middle(home.resultList, home.resultList.visible_items_rect().top + row.top + row.height / 2), 2);
    ASSERT_TRUE(Until([&] { return !window_->state.player.currentAddress.empty(); }));
    EXPECT_NE(window_->state.player.currentAddress.find("/media/"), std::string::npos);

    // Two quick searches: only the second's rows are listed.
    home.keywordBox.EditText(Gbk("片名 0"));
    home.StartSearch();
    home.keywordBox.EditText("other");
    home.StartSearch();
    window_->searchBinding->search().Worker().Wait();
    loop_.ProcessPending();
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(home.resultList.ItemText(1, 2), "Other");

    // A site that never answers: its notice stays, and the window still
    // answers input meanwhile (the second site option takes the click). The
    // play hid the source view: the source view button brings it back.
    window_->OnSourceViewClicked();
    ASSERT_TRUE(Until([&] { return home.panel.window().IsVisible(); }));
    testing::LoopbackListener silent;
    const Text host = "127.0.0.1:" + std::to_string(silent.port());
    window_->searchBinding.reset();
    window_->searchBinding = std::make_unique<app::SearchBinding>(window_->state, home, window_->seams,
                                                                 SearchHosts{host, host});
    home.keywordBox.EditText("film");
    home.StartSearch();
    EXPECT_EQ(window_->state.notice.noticeText, Gbk("正在搜索【film】,速度和网络有直接关系!"));
    Click(Middle(home.siteOptions[1]));
    ASSERT_TRUE(Until([&] { return home.siteOptions[1].Checked(); }));
    EXPECT_FALSE(home.siteOptions[0].Checked());
    EXPECT_EQ(Rows(), 1);  // nothing came from the silent site
    EXPECT_EQ(window_->searchBinding->search().Worker().RunningThreads(), 1u);
}

TEST_F(SearchE2eInside, IndexerRowsListAndTheFirstPlaysFromTheSwarm) {
    app::HomeScreen& home = window_->home;
    ASSERT_TRUE(Until([&] { return home.panel.window().IsVisible(); }));
    Click(Middle(home.keywordBox));
    Xdotool({"type", "--delay", "60", "clip"});
    ASSERT_TRUE(Until([&] { return home.keywordBox.EditText() == "clip"; })) << home.keywordBox.EditText();
    Xdotool({"key", "Return"});
    ASSERT_TRUE(Until([&] { return Rows() == 3; })) << Rows();
    EXPECT_EQ(PageLabel(), "1\\1");
    EXPECT_EQ(home.resultList.ItemText(1, 2), "Clip from the swarm");
    EXPECT_EQ(home.resultList.ItemText(2, 2), Gbk("中文片名 第1集"));
    EXPECT_EQ(home.resultList.ItemText(3, 2), Gbk("Tom ＆ Jerry ＜1080p＞"));
    // For the README: VIDMORA_INDEXER_SCREENSHOT=FILE.png keeps a picture of
    // the window with the indexer's rows.
    KeepPicture("VIDMORA_INDEXER_SCREENSHOT");

    // A double click on the first row, known to the indexer only by its
    // .torrent address, plays it: the position moves.
    const toolkit::RectF row = home.resultList.ItemRect(1);
    Click(Middle(home.resultList, home.resultList.visible_items_rect().top + row.top + row.height / 2), 2);
    ASSERT_TRUE(Until([&] { return !window_->state.player.currentAddress.empty(); }));
    EXPECT_NE(window_->state.player.currentAddress.find("/media/"), std::string::npos);
    EXPECT_TRUE(Until([&] { return window_->state.player.positionSeconds >= 2; }))
        << window_->state.player.positionSeconds;
}

}  // namespace
}  // namespace vidmora
