// The clipboard and file drops through the window layer, as the toolkit and
// the application use them.
#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <fstream>
#include <sstream>

#include "platform/argv_launch.h"
#include "platform/clipboard_text.h"
#include "platform/file_dialog.h"
#include "platform/file_drop.h"
#include "platform/input.h"
#include "tests/support/clipboard_owner.h"
#include "tests/support/clipboard_read.h"
#include "tests/support/drag_source.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_fixture.h"
#include "tests/support/x_pump.h"
#include "text/encoding.h"

namespace vidmora::platform {
namespace {

using namespace std::chrono_literals;
using ServicesTest = testing::UiTest;
using testing::Received;
using testing::Recorder;

TEST_F(ServicesTest, ClipboardRoundTripsWithAnotherProgram) {
    auto xclip = FindOnPath("xclip");
    ASSERT_TRUE(xclip);
    ASSERT_TRUE(SetClipboardText(Gbk("复制的磁力链")));
    // xclip reads while our loop serves the request.
    CapturedRun run = RunAndCapture({*xclip, "-selection", "clipboard", "-o"},
                                    [this] { loop_->ProcessPending(); });
    EXPECT_EQ(run.standard_output, "复制的磁力链");

    const std::string file = "/tmp/vidmora-services-" + std::to_string(::getpid());
    { std::ofstream(file) << "粘贴 ed2k://|file|a.mkv|1|A|/"; }
    ASSERT_EQ(RunAndCapture({*xclip, "-selection", "clipboard", "-i", file}).exit_code, 0);
    ::unlink(file.c_str());
    // Once xclip owns the clipboard (and we have heard we lost it) we read its text.
    ASSERT_TRUE(RunUntil([] { return vidmora::testing::ReadClipboard() == Gbk("粘贴 ed2k://|file|a.mkv|1|A|/"); }, 3s));
    EXPECT_TRUE(ClipboardHasText());
}

// A read of another program's clipboard returns at once and the loop turns
// on until the text comes; keys typed meanwhile reach their window after
// the text, in the order typed. A silent owner ends the read with the empty
// text after two seconds, the loop turning all the while.
TEST_F(ServicesTest, AClipboardReadLetsTheLoopTurnAndKeysTypedMeanwhileFollowTheText) {
    struct Case {
        const char* name;
        std::optional<std::chrono::milliseconds> delay;  // none: never answers
        std::string expected;
    } cases[] = {{"slow owner", 600ms, "慢 magnet:?xt=late"}, {"silent owner", std::nullopt, ""}};
    Recorder& r = NewRecorder();
    Window& window = ShownWindow({50, 50, 200, 150}, {}, &r);
    ASSERT_TRUE(RunUntil([&] { return GetFocus() == &window; }));
    constexpr Message kTextArrived = WM_USER + 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vidmora::testing::ClipboardOwner owner(server_.Name(), "慢 magnet:?xt=late", c.delay);
        ASSERT_TRUE(owner.Owning());
        r.log.clear();
        Lifetime reader;
        std::optional<std::string> text;
        bool ticked_before_text = false;
        const TimerId tick = loop_->AddTimer(20ms, 20ms, [&] { ticked_before_text |= !text; });
        RequestClipboardText(reader.Token(), [&](std::string t) {
            text = std::move(t);
            r.log.push_back({kTextArrived, 0, 0});
        });
        EXPECT_FALSE(text) << "the read waited for the owner";
        Tap(XK_a);
        Tap(XK_b);
        ASSERT_TRUE(RunUntil([&] { return text.has_value() && r.Count(WM_CHAR) == 2; }, 5s));
        loop_->CancelTimer(tick);
        EXPECT_EQ(*text, Gbk(c.expected));
        EXPECT_TRUE(ticked_before_text);
        EXPECT_THAT(r.Only({kTextArrived, WM_CHAR}), ::testing::ElementsAre(kTextArrived, WM_CHAR, WM_CHAR));
        std::string typed;
        for (const Received& m : r.log) {
            if (m.message == WM_CHAR) typed.push_back(static_cast<char>(m.wparam));
        }
        EXPECT_EQ(typed, "ab");
    }
}

// Our own text needs no round trip: it is there before the read returns,
// and a reader that has gone by the time a text comes gets nothing.
TEST_F(ServicesTest, OurOwnClipboardTextComesAtOnceAndAGoneReaderGetsNothing) {
    ASSERT_TRUE(SetClipboardText(Gbk("自己的")));
    std::optional<std::string> own;
    Lifetime reader;
    RequestClipboardText(reader.Token(), [&](std::string t) { own = std::move(t); });
    EXPECT_EQ(own, Gbk("自己的"));

    vidmora::testing::ClipboardOwner owner(server_.Name(), "theirs", 200ms);
    ASSERT_TRUE(owner.Owning());
    ASSERT_TRUE(RunUntil([] { return vidmora::testing::ReadClipboard() == "theirs"; }));
    bool called = false;
    {
        Lifetime gone;
        RequestClipboardText(gone.Token(), [&](std::string) { called = true; });
    }
    const int answered = owner.Answered();
    ASSERT_TRUE(RunUntil([&] { return owner.Answered() > answered; }));
    Settle(100ms);
    EXPECT_FALSE(called);
}

TEST_F(ServicesTest, FilesDroppedOnTheVideoPanelReachItsHandler) {
    Window& main_window = ShownWindow({100, 100, 400, 300});
    WindowOptions in_main;
    in_main.parent = &main_window;
    Window& panel = ShownWindow({0, 26, 400, 214}, in_main);
    std::vector<std::string> on_main, on_panel;
    RegisterFileDrop(main_window, [&](const std::vector<std::string>& p) { on_main = p; });
    RegisterFileDrop(panel, [&](const std::vector<std::string>& p) { on_panel = p; });

    ::Display* s = server_.Connect();
    const std::string data = "file:///srv/%E7%A7%8D%E5%AD%90/one.torrent\r\nfile:///srv/two.torrent\r\n";
    testing::DragSource source(s, {"text/uri-list"}, data);
    const ::Window target = Xid(main_window);
    source.Enter(target);
    source.Position(target, 200, 200);
    source.Drop(target);
    ASSERT_TRUE(RunUntil([&] {
        testing::Pump(s, [&](XEvent& e) { source.Handle(e); });
        return source.finished_accepted.has_value();
    }));
    EXPECT_EQ(on_panel, (std::vector<std::string>{"/srv/种子/one.torrent", "/srv/two.torrent"}));
    EXPECT_TRUE(on_main.empty());
    XCloseDisplay(s);
}

TEST_F(ServicesTest, FileDialogIsModalToItsOwnerWhileTheLoopKeepsRunning) {
    Window& owner = ShownWindow({100, 100, 400, 300});

    // A stand-in zenity on a private PATH: records its arguments, takes a
    // moment, then answers a file.
    vidmora::testing::TempDir folder("vidmora-zenity");
    const std::string dir = folder.path();
    ASSERT_FALSE(dir.empty());
    {
        std::ofstream script(dir + "/zenity");
        script << "#!/bin/sh\nPATH=/usr/bin:/bin\nprintf '%s\\n' \"$@\" > '" << dir
               << "/args'\nsleep 0.3\nprintf '/srv/a.torrent\\n'\n";
    }
    ::chmod((dir + "/zenity").c_str(), 0755);
    auto path = std::make_unique<vidmora::testing::EnvironmentGuard>("PATH");
    path->Set(dir);
    // No session bus, so no portal answers before the stand-in.
    vidmora::testing::EnvironmentGuard bus("DBUS_SESSION_BUS_ADDRESS");
    bus.Unset();
    vidmora::testing::EnvironmentGuard runtime("XDG_RUNTIME_DIR");
    runtime.Set(dir);

    int ticks = 0;
    bool disabled_meanwhile = false;
    loop_->AddTimer(50ms, 50ms, [&] {
        ++ticks;
        disabled_meanwhile |= !owner.IsEnabled();
    });
    OpenFileDialog dialog;
    std::optional<OpenFileDialogResult> result;
    // The call returns at once: the answer comes through the loop.
    ASSERT_TRUE(dialog.Open(owner, Gbk("种子文件(*.torrent)|*.torrent"), "",
                            [&](const OpenFileDialogResult& r) { result = r; }));
    EXPECT_FALSE(result);
    EXPECT_TRUE(dialog.IsOpen());
    EXPECT_FALSE(dialog.Open(owner, "", "", nullptr)) << "one chooser at a time";
    ASSERT_TRUE(RunUntil([&] { return result.has_value(); }, 10s));
    path.reset();

    EXPECT_EQ(result->outcome, FileDialogOutcome::kChosen);
    EXPECT_EQ(result->path, "/srv/a.torrent");
    EXPECT_FALSE(dialog.IsOpen());
    EXPECT_GE(ticks, 3);  // timers kept running while the chooser was open
    EXPECT_TRUE(disabled_meanwhile);
    EXPECT_TRUE(owner.IsEnabled());
    std::ifstream args_file(dir + "/args");
    std::stringstream args;
    args << args_file.rdbuf();
    EXPECT_EQ(args.str(), "--file-selection\n--modal\n--attach=" + std::to_string(owner.Handle()) +
                              "\n--file-filter=种子文件(*.torrent) | *.torrent\n");
}

// A service of the test's own beside the real ones: it notes, as it goes,
// whether the display was still open.
struct ProbeService : x11::ConnectionService {
    explicit ProbeService(DisplayConnection::Impl&) {}
    ~ProbeService() override {
        if (on_end) on_end(x11::GetDisplay() != nullptr);
    }
    std::function<void(bool)> on_end;
};

TEST_F(ServicesTest, AConnectionFreesItsServicesWhileOpenAndANewOneStartsAfresh) {
    ProbeService* probe = x11::UseService<ProbeService>();
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(x11::UseService<ProbeService>(), probe);
    std::optional<bool> ended_while_open;
    probe->on_end = [&](bool open) { ended_while_open = open; };
    // The real services of this connection: the clipboard and a drop target.
    ASSERT_TRUE(SetClipboardText("first"));
    WindowOptions o;
    o.bounds = {50, 50, 200, 100};
    o.visible = true;
    RegisterFileDrop(*MakeWindow(o), [](const std::vector<std::string>&) {});
    Settle();
    const std::size_t services = display_->impl().services.size();
    EXPECT_GE(services, 2u);

    windows_.clear();
    display_.reset();
    EXPECT_EQ(ended_while_open, true);

    std::string error;
    display_ = DisplayConnection::Open(*loop_, &error, server_.Name().c_str());
    ASSERT_TRUE(display_) << error;
    EXPECT_EQ(x11::FindService<ProbeService>(), nullptr);
    EXPECT_TRUE(display_->impl().services.empty());
    // The clipboard comes back on the new connection, and works there.
    ASSERT_TRUE(SetClipboardText("second"));
    EXPECT_EQ(vidmora::testing::ReadClipboard(), "second");
}

}  // namespace
}  // namespace vidmora::platform
