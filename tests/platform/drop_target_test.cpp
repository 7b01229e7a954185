// File drops: a small XDND drag source on a second connection drops onto a
// main window and a panel inside it.
#include <X11/Xatom.h>
#include <gtest/gtest.h>

#include <optional>

#include "platform/drop_target.h"
#include "platform/uri_list.h"
#include "tests/support/drag_source.h"
#include "tests/support/x_pump.h"
#include "tests/support/x_server.h"

namespace vidmora::platform {
namespace {

using testing::DragSource;
using testing::TestXServer;

// Only file URIs with an empty or localhost host are kept, percent-decoded. The list also shows an
// uppercase scheme and a bare LF line ending accepted, %25 decoding to a percent sign, and a path
// that decodes to a NUL byte dropped. Comment lines, http URIs, other hosts, relative file forms
// and blank lines are left out.
TEST(UriList, LocalFilePathsAreDecodedAndEverythingElseLeftOut) {
    const std::string list =
        "# dragged from a file manager\r\n"
        "file:///home/u/a%20b.torrent\r\n"
        "file:///home/u/%E7%94%B5%E5%BD%B1.torrent\r\n"
        "http://127.0.0.1/x.torrent\r\n"
        "file://localhost/srv/c.torrent\r\n"
        "file://elsewhere.example/d.torrent\r\n"
        "FILE:///e%25.torrent\n"
        "file:///nul%00byte\r\n"
        "file:relative\r\n"
        "\r\n";
    EXPECT_EQ(FilePathsFromUriList(list),
              (std::vector<std::string>{"/home/u/a b.torrent", "/home/u/电影.torrent",
                                        "/srv/c.torrent", "/e%.torrent"}));
    // Empty input gives an empty list.
    EXPECT_TRUE(FilePathsFromUriList("").empty());
}

// The target and the source use separate connections to one server, as two programs would. The
// panel is a 200x100 child at (50, 50) inside the 400x300 main window at root (100, 100).
class DropTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Start()) << "Xvfb did not start";
        target_display_ = server_.Connect();
        source_display_ = server_.Connect();
        ASSERT_TRUE(target_display_ && source_display_);
        Display* d = target_display_;
        main_window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 100, 100, 400, 300, 0, 0, 0);
        panel_ = XCreateSimpleWindow(d, main_window_, 50, 50, 200, 100, 0, 0, 0);
        // Both windows are mapped and synced so they exist and are viewable before any drag
        // reaches them.
        XMapWindow(d, panel_);
        XMapWindow(d, main_window_);
        XSync(d, False);
        // One DropTarget is built for the top-level window, and both windows are registered with
        // it. Each handler records the paths it receives.
        target_ = std::make_unique<DropTarget>(d, main_window_);
        target_->Register(main_window_, [this](const std::vector<std::string>& p) { main_paths_ = p; });
        target_->Register(panel_, [this](const std::vector<std::string>& p) { panel_paths_ = p; });
    }
    void TearDown() override {
        // The target is destroyed before its display is closed.
        target_.reset();
        if (source_display_) XCloseDisplay(source_display_);
        if (target_display_) XCloseDisplay(target_display_);
    }
    // A drag is a back-and-forth of client messages between the two connections, so each turn
    // pumps both sides.
    void PumpBoth(DragSource& source) {
        testing::Pump(target_display_, [&](XEvent& e) { target_->HandleEvent(e); });
        testing::Pump(source_display_, [&](XEvent& e) { source.Handle(e); });
    }
    // Enters, moves to the point, drops, and waits for the target's finish.
    void DragAndDrop(DragSource& source, int root_x, int root_y) {
        source.Enter(main_window_);
        source.Position(main_window_, root_x, root_y);
        // The drop is only sent after the target's status reply has come back to the source.
        ASSERT_TRUE(testing::PumpUntil([&] { return source.status_accepts.has_value(); },
                                       [&] { PumpBoth(source); }));
        source.Drop(main_window_);
        ASSERT_TRUE(testing::PumpUntil([&] { return source.finished_accepted.has_value(); },
                                       [&] { PumpBoth(source); }));
    }

    TestXServer server_;
    Display* target_display_ = nullptr;
    Display* source_display_ = nullptr;
    ::Window main_window_ = 0, panel_ = 0;
    std::unique_ptr<DropTarget> target_;
    // Optional, so a handler that was never called differs from one called with an empty list.
    std::optional<std::vector<std::string>> main_paths_, panel_paths_;
};

const std::string kTwoFiles = "file:///tmp/a%20b.torrent\r\nfile:///tmp/%E4%B8%AD%E6%96%87.torrent\r\n";

TEST_F(DropTest, TwoFilesDroppedOnThePanelReachItsHandler) {
    DragSource source(source_display_, {"text/uri-list"}, kTwoFiles);
    // Root (160, 160) is (60, 60) in the main window, inside the panel's span of 50 to 250 across
    // and 50 to 150 down.
    DragAndDrop(source, 100 + 60, 100 + 60);  // inside the panel at (50, 50) of the main window
    EXPECT_TRUE(*source.status_accepts);
    EXPECT_TRUE(*source.finished_accepted);
    EXPECT_EQ(panel_paths_, (std::vector<std::string>{"/tmp/a b.torrent", "/tmp/中文.torrent"}));
    EXPECT_FALSE(main_paths_.has_value());
}

TEST_F(DropTest, DropBesideThePanelGoesToTheMainWindow) {
    // Many offered types: the full list is read from the source's window.
    DragSource source(source_display_, {"text/plain", "UTF8_STRING", "STRING", "text/uri-list"}, kTwoFiles);
    // Root (110, 350) is (10, 250) in the main window: left of and below the panel, but still
    // inside the main window.
    DragAndDrop(source, 100 + 10, 100 + 250);
    EXPECT_TRUE(*source.finished_accepted);
    EXPECT_EQ(main_paths_, (std::vector<std::string>{"/tmp/a b.torrent", "/tmp/中文.torrent"}));
    EXPECT_FALSE(panel_paths_.has_value());
}

TEST_F(DropTest, DragsWithoutFilesAreRefused) {
    struct Case {
        std::vector<std::string> types;
        std::string data;
        int x, y;
    };
    // The third case, root (900, 900), lies past the main window, which spans 100 to 500 across
    // and 100 to 400 down.
    const Case cases[] = {
        {{"text/plain"}, "hello", 160, 160},                          // no uri-list offered
        {{"text/uri-list"}, "http://127.0.0.1/a.torrent\r\n", 160, 160},  // no local file in it
        {{"text/uri-list"}, kTwoFiles, 900, 900},                     // outside every registered window
    };
    for (const auto& c : cases) {
        DragSource source(source_display_, c.types, c.data);
        DragAndDrop(source, c.x, c.y);
        // Each case still runs the full drag through to its finish message; the target has to
        // answer that the drop was not accepted.
        EXPECT_FALSE(*source.finished_accepted) << c.data;
    }
    // No handler ran across any of the three refused drags.
    EXPECT_FALSE(main_paths_.has_value());
    EXPECT_FALSE(panel_paths_.has_value());
}

}  // namespace
}  // namespace vidmora::platform
