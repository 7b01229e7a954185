// The updater window on a real X server: its texts and numbers while a real
// download runs, the end of the program after a good update, and the main
// window coming back when the window is closed.
// cpp-httplib before Xlib: Xlib's macros (Success) break its header.
#include "tests/support/loopback_http.h"
#include "tests/support/ui_fixture.h"

#include <filesystem>

#include "platform/argv_launch.h"
#include "tests/support/poll_until.h"
#include "tests/support/temp_dir.h"
#include "tests/updater/archive_fixture.h"
#include "text/encoding.h"
#include "toolkit/controls/frame_button.h"
#include "toolkit/controls/image_button.h"
#include "toolkit/controls/text_label.h"
#include "toolkit/core/resources.h"
#include "updater/updater_window.h"

namespace vidmora::updater {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class UpdaterWindowTest : public platform::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        toolkit::ToolkitStartup();
        toolkit::UseFrameButtonsForHosts();
        toolkit::UseLabelsForHostCaptions();
    }
    UpdaterHooks Hooks() {
        UpdaterHooks hooks;
        hooks.show_main_window = [this](bool shown) { main_window_shown.push_back(shown); };
        hooks.launch = [](const std::vector<std::string>& argv) { return platform::LaunchDetached(argv); };
        hooks.end_program = [this] { ++ended; };
        hooks.trusted_key = PublicKeyFromHex(testing::ReadFile(testing::TestPublicKeyPath()));
        return hooks;
    }
    // Clicks the confirm button the way a user does: the pointer over it,
    // a press and a release.
    void ClickConfirm(UpdaterWindow& window) {
        toolkit::ImageButton& button = window.confirm_button();
        const platform::Point centre = window.window()->ClientToScreen(
            {button.Left() + button.Width() / 2, button.Top() + button.Height() / 2});
        MovePointer(centre.x, centre.y);
        Click();
        Settle();
    }
    testing::TempDir temp;
    std::vector<bool> main_window_shown;
    int ended = 0;
};

TEST_F(UpdaterWindowTest, PlacedAndCaptionedClosingBringsTheMainWindowBack) {
    UpdaterWindow window(*loop_, "www.vidmora.invalid");
    ASSERT_TRUE(window.ok());
    EXPECT_EQ(window.window()->Title(), Utf8ToGbkText("修复及更新 官方首页:www.vidmora.invalid"));
    EXPECT_EQ(window.status_text(), Utf8ToU16(kCheckingText));
    loop_->Post([&] {
        EXPECT_EQ(window.status_text(), Utf8ToU16(kUpToDateText));
        EXPECT_EQ(main_window_shown, std::vector<bool>{false});
        EXPECT_FALSE(window.timer_running());
        window.window()->Destroy();  // as the close button does
    });
    window.RunModal(MakeUpdatePaths(temp.path() + "/vidmora", temp.path() + "/Documents"), Hooks(), {"4.7"});
    EXPECT_EQ(main_window_shown, (std::vector<bool>{false, true}));
    EXPECT_EQ(ended, 0);
}

// A download that the server holds half-way: the size shows in part 0 and
// the timer fills the other parts and the bar from the bytes done.
TEST_F(UpdaterWindowTest, ShowsSizeSpeedAmountAndPercentWhileDownloading) {
    const std::string half(1024000, 'z');
    testing::ScriptedHttpServer server([&](const std::string&) {
        return testing::ScriptedReply{"HTTP/1.1 200 OK\r\nContent-Length: 2048000\r\n\r\n" + half, true};
    });
    UpdaterWindow window(*loop_, "host");
    ASSERT_TRUE(window.ok());
    loop_->Post([&] {
        // Nothing is fetched before the user confirms.
        EXPECT_EQ(window.status_text(), Utf8ToU16(ConfirmText("4.7")));
        EXPECT_TRUE(window.confirm_button().Visible());
        EXPECT_FALSE(window.timer_running());
        loop_->RunUntil([] { return false; }, 300ms);
        EXPECT_TRUE(server.Requests().empty());
        ClickConfirm(window);
        EXPECT_FALSE(window.confirm_button().Visible());
        EXPECT_TRUE(window.timer_running());
        EXPECT_EQ(window.status_text(), Utf8ToU16(kUpdatingText));
        loop_->RunUntil([&] { return window.status_part(3) == u"50%"; }, 60s);
        EXPECT_EQ(window.status_part(0), u"2000KB");
        EXPECT_EQ(window.status_part(2), u"1000KB");
        EXPECT_EQ(window.progress(), 50);
        EXPECT_NE(window.status_part(1).find(u"kb/"), std::u16string::npos);
        window.window()->Destroy();
    });
    window.RunModal(MakeUpdatePaths(temp.path() + "/vidmora", temp.path() + "/Documents"), Hooks(),
                    {"4.7", server.Url("/Vidmora.zip")});
    EXPECT_EQ(main_window_shown, (std::vector<bool>{false, true}));
    EXPECT_FALSE(window.timer_running());
}

TEST_F(UpdaterWindowTest, AGoodUpdateEndsTheProgramAndTheScriptReplacesIt) {
    testing::WriteFile(temp.path() + "/prefix/bin", "vidmora", "old");
    testing::WriteFile(temp.path() + "/made", "Vidmora", "new");
    ASSERT_TRUE(testing::SignWithTestKey(testing::MakeZip(temp.path() + "/made", "Vidmora.zip", {"Vidmora"})));
    testing::LoopbackHttpServer server;
    server.server().set_mount_point("/update", temp.path() + "/made");
    server.Start();
    UpdaterWindow window(*loop_, "host");
    ASSERT_TRUE(window.ok());
    const std::string own = temp.path() + "/prefix/bin/vidmora";
    loop_->Post([&] { ClickConfirm(window); });
    window.RunModal(MakeUpdatePaths(own, temp.path() + "/Documents"), Hooks(),
                    {"4.7", server.Url("/update/Vidmora.zip")});
    EXPECT_EQ(ended, 1) << U16ToUtf8(window.status_text());
    EXPECT_EQ(main_window_shown, std::vector<bool>{false});
    EXPECT_TRUE(testing::PollUntil([&] { return testing::ReadFile(own) == "new"; }, 30s));
}

}  // namespace
}  // namespace vidmora::updater
