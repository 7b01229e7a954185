// Edit boxes on a real host window under the test's own X server, with real
// keys and pointer input, the real clipboard (xclip on the other side) and
// the X library's input method.
#pragma once

#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <unistd.h>

#include "platform/argv_launch.h"
#include "platform/clipboard_text.h"
#include "tests/support/clipboard_read.h"
#include "platform/desktop_services.h"
#include "platform/input_method.h"
#include "platform/path_lookup.h"
#include "text/encoding.h"
#include "tests/toolkit/x_host_fixture.h"
#include "toolkit/controls/edit_box.h"
#include "toolkit/controls/popup_menu.h"
#include "toolkit/core/resources.h"

namespace vidmora::toolkit::testing {

class EditBoxHostTest : public XHostTest {
protected:
    void SetUp() override {
        XHostTest::SetUp();
        if (HasFatalFailure()) return;
        ToolkitStartup();
        ASSERT_TRUE(platform::InstallDesktopServices());
        Open({});
    }
    void TearDown() override {
        edit_boxes_.clear();
        XHostTest::TearDown();
    }

    EditBox& MakeBox(const Text& text = {}, EditBoxOptions options = {}, RectF at = {20, 20, 300, 26}) {
        auto& box = edit_boxes_.emplace_back(std::make_unique<EditBox>());
        EXPECT_NE(box->CreateEditBox(port_.get(), static_cast<int>(at.left), static_cast<int>(at.top),
                                     static_cast<int>(at.width), static_cast<int>(at.height), text, options),
                  0u);
        Settle();
        return *box;
    }

    // The point of the window where a caret position lies (mid-line).
    platform::Point PointOf(const EditBox& box, TextPosition p) {
        RectF c = box.CaretRect(p);
        return {static_cast<int>(box.bounds().left + c.left), static_cast<int>(box.bounds().top + c.top + c.height / 2)};
    }
    void ClickOn(const EditBox& box, TextPosition p) {
        platform::Point at = PointOf(box, p);
        ClickAt(at.x, at.y);
    }
    void Type(const std::string& text) {
        Xdotool({"type", "--delay", "5", text});
        Settle();
    }

    // xclip on the other side of the clipboard; the loop runs meanwhile, so
    // that our side can answer it.
    void XclipCopies(const std::string& utf8) {
        const std::string file = "/tmp/vidmora-editbox-clip-" + std::to_string(::getpid());
        { std::ofstream(file, std::ios::binary) << utf8; }
        platform::CapturedRun run = platform::RunAndCapture(
            {Xclip(), "-display", server_.Name(), "-selection", "clipboard", "-i", file},
            [&] { PumpFor(std::chrono::milliseconds(5)); });
        ::unlink(file.c_str());
        ASSERT_EQ(run.exit_code, 0);
        // xclip's background half takes the clipboard a moment later.
        const Text expected = Gbk(utf8);
        ASSERT_TRUE(PumpUntil([&] { return vidmora::testing::ReadClipboard() == expected; }));
    }
    std::string XclipPastes() {
        platform::CapturedRun run =
            platform::RunAndCapture({Xclip(), "-display", server_.Name(), "-selection", "clipboard", "-o"},
                                    [&] { PumpFor(std::chrono::milliseconds(5)); });
        EXPECT_EQ(run.exit_code, 0);
        return run.standard_output;
    }
    static std::string Xclip() {
        static std::string path = platform::FindOnPath("xclip").value_or("xclip");
        return path;
    }

    // Runs `action` once, from inside the menu's own loop, when the edit
    // menu's window is up.
    void WhenMenuOpens(std::function<void(platform::Window&)> action) {
        auto pending = std::make_shared<std::function<void(platform::Window&)>>(std::move(action));
        menu_timer_ = loop_->AddTimer(std::chrono::milliseconds(30), std::chrono::milliseconds(30), [this, pending] {
            PopupMenu* menu = EditMenu();
            if (!*pending || !menu || !menu->window() || !menu->window()->IsVisible()) return;
            auto run = std::move(*pending);
            *pending = nullptr;
            if (platform::Window* window = PlatformWindowPort::WindowOf(menu->window())) run(*window);
        });
    }
    void StopWatchingMenu() { loop_->CancelTimer(menu_timer_); }

    std::vector<std::unique_ptr<EditBox>> edit_boxes_;
    platform::TimerId menu_timer_{};
};

}  // namespace vidmora::toolkit::testing
