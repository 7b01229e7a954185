// The clipboard against the real xclip, on a private X server.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <vector>

#include "platform/argv_launch.h"
#include "platform/clipboard.h"
#include "tests/support/x_pump.h"
#include "tests/support/x_server.h"
#include "text/encoding.h"

namespace vidmora::platform {
namespace {

using testing::TestXServer;
using namespace std::chrono_literals;

// Each test gets its own fixture, so SetUp starts a private X server and opens a connection to it
// every time. The Clipboard itself is built lazily by Board, bound to display_.
class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Nothing below can run without a server, so the test stops here rather than failing later
        // on a null display.
        ASSERT_TRUE(server_.Start()) << "Xvfb did not start";
        display_ = server_.Connect();
        ASSERT_NE(display_, nullptr);
        auto xclip = FindOnPath("xclip");
        // The other side of every exchange is a real xclip, so its absence is a hard failure, not
        // a skip.
        ASSERT_TRUE(xclip) << "xclip is not installed";
        xclip_ = *xclip;
    }
    void TearDown() override {
        // The clipboard was built on display_, so it is destroyed before that connection is
        // closed.
        clipboard_.reset();
        if (display_) XCloseDisplay(display_);
    }
    Clipboard& Board() {
        if (!clipboard_) clipboard_ = std::make_unique<Clipboard>(display_);
        return *clipboard_;
    }
    // xclip takes the clipboard with these UTF-8 bytes and keeps serving it.
    void XclipCopies(const std::string& utf8) {
        // The owner is noted before xclip runs so the wait below can tell xclip's takeover from an
        // earlier owner, such as our own window after SetText.
        Atom clipboard = XInternAtom(display_, "CLIPBOARD", False);
        const ::Window before = XGetSelectionOwner(display_, clipboard);
        // The process id in the name keeps test processes running side by side from writing each
        // other's files.
        const std::string file = "/tmp/vidmora-clip-" + std::to_string(::getpid());
        { std::ofstream(file, std::ios::binary) << utf8; }
        CapturedRun run = RunAndCapture({xclip_, "-selection", "clipboard", "-i", file});
        ::unlink(file.c_str());
        ASSERT_EQ(run.exit_code, 0);
        // xclip's background half takes the clipboard a moment later.
        ASSERT_TRUE(testing::PumpUntil(
            [&] {
                ::Window owner = XGetSelectionOwner(display_, clipboard);
                // Both conditions are needed: a set owner alone would also match an owner that was
                // there before, and the wait would end before xclip held the clipboard.
                return owner != None && owner != before;
            },
            [] {}));
    }
    // Reads the clipboard, feeding our side its events (and the time limit)
    // until the answer is in; nothing when none came at all.
    std::optional<std::string> Read(std::chrono::milliseconds timeout = Clipboard::kDefaultTimeout) {
        // An empty optional means no answer yet, which keeps it apart from an answer that is the
        // empty text.
        std::optional<std::string> text;
        // When we own the clipboard the callback may already have run here, and the wait below
        // then ends on its first check.
        Board().RequestText([&](std::string t) { text = std::move(t); }, timeout);
        // Each pass feeds pending events to HandleEvent and then calls Expire, so the time limit
        // is enforced by our side. The extra three seconds keep this wait from ending before
        // Clipboard's own timeout has answered.
        testing::PumpUntil([&] { return text.has_value(); },
                           [&] {
                               testing::Pump(display_, [&](XEvent& e) { Board().HandleEvent(e); });
                               Board().Expire();
                           },
                           timeout + 3s);
        return text;
    }
    // What xclip reads from the clipboard while we serve it.
    std::string XclipPastes() {
        // The callback runs while xclip is still alive, so our side answers its SelectionRequest;
        // without it xclip would wait and never exit.
        CapturedRun run = RunAndCapture({xclip_, "-selection", "clipboard", "-o"}, [&] {
            testing::Pump(display_, [&](XEvent& e) { Board().HandleEvent(e); });
        });
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // returning void.
        EXPECT_EQ(run.exit_code, 0);
        return run.standard_output;
    }

    TestXServer server_;
    Display* display_ = nullptr;
    std::unique_ptr<Clipboard> clipboard_;
    std::string xclip_;
};

// Each text goes into xclip as UTF-8 and must come back converted by Gbk; the set covers plain
// ASCII, mixed Chinese and ASCII, and a text with a newline.
TEST_F(ClipboardTest, TextCopiedElsewhereArrivesAsGbk) {
    const char* texts[] = {"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567",
                           "中文 ed2k://|file|电影.mkv|1|ABC|/", "line one\nline two"};
    for (const char* utf8 : texts) {
        XclipCopies(utf8);
        // HasText is asked straight after xclip takes over, with no events pumped in between.
        EXPECT_TRUE(Board().HasText());
        EXPECT_EQ(Read(), Gbk(utf8)) << utf8;
    }
}

// The reverse direction: we set GBK bytes and xclip must receive the UTF-8 original.
TEST_F(ClipboardTest, TextWeCopyIsPastedElsewhereAsUtf8) {
    const std::string utf8 = "磁力链 magnet:?xt=urn:btih:ABC 全角　空格";
    ASSERT_TRUE(Board().SetText(Gbk(utf8)));
    // Owned must already be true when SetText returns, before xclip asks for the text.
    EXPECT_TRUE(Board().Owned());
    EXPECT_EQ(XclipPastes(), utf8);
    // Our own reads do not go through the server: the text is there before
    // the read returns.
    std::optional<std::string> own;
    Board().RequestText([&](std::string t) { own = std::move(t); });
    // No events are pumped between the request and this check.
    EXPECT_EQ(own, Gbk(utf8));
}

TEST_F(ClipboardTest, LargeTextsTravelWholeBothWays) {
    std::string utf8;
    while (utf8.size() < 600 * 1024) utf8 += "视频地址 http://127.0.0.1:7210/media/0123456789\n";
    // xclip hands a text this large over in pieces (INCR).
    XclipCopies(utf8);
    // The longer timeout covers the many round trips of an incremental transfer; value_or("")
    // turns a missing answer into a size mismatch rather than a crash.
    std::string got = Read(5s).value_or("");
    // The sizes are compared first so a failure reports two lengths; the content check uses
    // EXPECT_TRUE so 600 KiB strings are not printed.
    EXPECT_EQ(got.size(), Gbk(utf8).size());
    EXPECT_TRUE(got == Gbk(utf8));

    ASSERT_TRUE(Board().SetText(Gbk(utf8)));
    std::string pasted = XclipPastes();
    // The same checks in the other direction, in UTF-8 this time.
    EXPECT_EQ(pasted.size(), utf8.size());
    EXPECT_TRUE(pasted == utf8);
}

TEST_F(ClipboardTest, AnotherProgramTakingTheClipboardEndsOurOwnership) {
    ASSERT_TRUE(Board().SetText("ours"));
    XclipCopies("theirs");
    // Owned only turns false once the lost-ownership event has reached HandleEvent, so events are
    // pumped until it does.
    ASSERT_TRUE(testing::PumpUntil([&] { return !Board().Owned(); },
                                   [&] { testing::Pump(display_, [&](XEvent& e) { Board().HandleEvent(e); }); }));
    // With ownership gone the read has to go to xclip instead of being answered locally.
    EXPECT_EQ(Read(), "theirs");
}

TEST_F(ClipboardTest, NoOwnerOrASilentOwnerGivesTheEmptyTextInBoundedTime) {
    // With no owner at all the answer is the empty text, not an empty optional, and HasText
    // reports false.
    EXPECT_EQ(Read(), "");
    EXPECT_FALSE(Board().HasText());

    // An owner that never answers: a window of another connection that never
    // reads its events.
    Display* silent = server_.Connect();
    ASSERT_NE(silent, nullptr);
    ::Window w = XCreateSimpleWindow(silent, DefaultRootWindow(silent), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(silent, XInternAtom(silent, "CLIPBOARD", False), w, CurrentTime);
    // The sync makes sure the server records the new owner before our read asks for the text.
    XSync(silent, False);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Read(300ms), "");
    const auto waited = std::chrono::steady_clock::now() - start;
    // The wait must be at least about 300 ms, with 10 ms allowed for clock rounding, and well
    // under 2 s. This shows the empty answer came from the clipboard's timeout and not from the 3
    // s margin in Read.
    EXPECT_GE(waited, 290ms);
    EXPECT_LT(waited, 2s);
    XCloseDisplay(silent);
}

TEST_F(ClipboardTest, ReadsAskedMeanwhileShareOneAnswerAndALateAnswerIsNobodys) {
    XclipCopies("shared");
    std::vector<std::string> answers;
    // Both reads are asked before any event is pumped; both callbacks must get the same single
    // answer, in the order they were requested.
    Board().RequestText([&](std::string t) { answers.push_back("1:" + t); });
    Board().RequestText([&](std::string t) { answers.push_back("2:" + t); });
    ASSERT_TRUE(testing::PumpUntil([&] { return answers.size() == 2; },
                                   [&] { testing::Pump(display_, [&](XEvent& e) { Board().HandleEvent(e); }); }));
    EXPECT_EQ(answers, (std::vector<std::string>{"1:shared", "2:shared"}));

    // A slow owner answers after the read gave up; the next read gets its
    // own answer, not that stale one.
    Display* slow = server_.Connect();
    ASSERT_NE(slow, nullptr);
    const Atom clipboard = XInternAtom(slow, "CLIPBOARD", False);
    ::Window w = XCreateSimpleWindow(slow, DefaultRootWindow(slow), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(slow, clipboard, w, CurrentTime);
    XSync(slow, False);
    // This read gives up after 200 ms with the empty text; its conversion request is still queued
    // on the slow connection.
    EXPECT_EQ(Read(200ms), "");
    XEvent request;
    // The request left over from the abandoned read is taken from the slow owner's queue.
    ASSERT_TRUE(testing::PumpUntil([&] { return XCheckTypedEvent(slow, SelectionRequest, &request); }, [] {}));
    // The reply is written the way a selection owner answers: the text goes into the requestor's
    // property, then a SelectionNotify is sent to it. The sync pushes both to the server.
    auto answer = [&](const XSelectionRequestEvent& r, const std::string& text) {
        XChangeProperty(slow, r.requestor, r.property, r.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
        XEvent reply{};
        // XSelectionEvent fields, in order: type, serial, send_event, display, requestor,
        // selection, target, property, time.
        reply.xselection = {SelectionNotify, 0, True, slow, r.requestor, r.selection, r.target, r.property, r.time};
        XSendEvent(slow, r.requestor, False, NoEventMask, &reply);
        XSync(slow, False);
    };
    std::optional<std::string> next;
    // The new read is asked before the stale reply is sent, so that reply arrives while a read is
    // pending.
    Board().RequestText([&](std::string t) { next = std::move(t); });
    answer(request.xselectionrequest, "stale");
    // One pump is enough for the stale reply to be delivered; it must not complete the new read.
    testing::Pump(display_, [&](XEvent& e) { Board().HandleEvent(e); });
    EXPECT_FALSE(next.has_value()) << "the stale answer was taken for " << *next;
    // The new read's own conversion request, which is the one answered next.
    ASSERT_TRUE(testing::PumpUntil([&] { return XCheckTypedEvent(slow, SelectionRequest, &request); }, [] {}));
    answer(request.xselectionrequest, "fresh");
    ASSERT_TRUE(testing::PumpUntil([&] { return next.has_value(); },
                                   [&] { testing::Pump(display_, [&](XEvent& e) { Board().HandleEvent(e); }); }));
    EXPECT_EQ(next, "fresh");
    XCloseDisplay(slow);
}

}  // namespace
}  // namespace vidmora::platform
