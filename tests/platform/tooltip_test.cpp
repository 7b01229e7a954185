// The tooltip window with the real pointer: it appears over the tool's
// rectangle after the pointer rests there, and goes on leave or press.
#include <gtest/gtest.h>

#include <X11/Xutil.h>

#include "platform/tooltip.h"
#include "tests/support/ui_fixture.h"
#include "text/encoding.h"

namespace vidmora::platform {
namespace {

using namespace std::chrono_literals;

class TooltipTest : public testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        WindowOptions o;
        o.bounds = {100, 100, 400, 300};
        o.borderless = true;
        o.visible = true;
        owner_ = MakeWindow(o);
        Settle(100ms);
        tip_ = std::make_unique<Tooltip>(*owner_);
    }
    void TearDown() override {
        tip_.reset();
        UiTest::TearDown();
    }
    // Counts the tip's pixels of the text colour (dark) and checks the rest.
    int DarkPixels() {
        Window* w = tip_->TipWindow();
        XSync(Dpy(), False);
        Size size = w->ClientSize();
        XImage* image = XGetImage(Dpy(), Xid(*w), 0, 0, size.width, size.height, AllPlanes, ZPixmap);
        if (!image) return -1;
        int dark = 0;
        for (int y = 1; y < size.height - 1; ++y) {
            for (int x = 1; x < size.width - 1; ++x) {
                unsigned long p = XGetPixel(image, x, y);
                if (((p >> 16) & 0xFF) < 100 && ((p >> 8) & 0xFF) < 100 && (p & 0xFF) < 100) ++dark;
            }
        }
        background_ = XGetPixel(image, 2, 2) & 0xFFFFFF;
        XDestroyImage(image);
        return dark;
    }

    Window* owner_ = nullptr;
    std::unique_ptr<Tooltip> tip_;
    unsigned long background_ = 0;
};

TEST_F(TooltipTest, AppearsWithItsTextBelowThePointerAfterARestInTheRectangle) {
    tip_->SetTool({50, 50, 100, 40}, Gbk("播放 / 暂停"));
    const auto start = std::chrono::steady_clock::now();
    MovePointer(170, 165);
    ASSERT_TRUE(RunUntil([&] { return tip_->Shown(); }, 3s));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 450ms);
    const Rect r = tip_->ShownRect();
    EXPECT_EQ(r.x, 170);
    EXPECT_EQ(r.y, 185);
    EXPECT_GT(r.width, 20);
    EXPECT_LT(r.width, 200);
    EXPECT_EQ(tip_->Text(), Gbk("播放 / 暂停"));
    Settle(100ms);
    EXPECT_GT(DarkPixels(), 20);  // the text is drawn
    EXPECT_EQ(background_, 0xFFFFE1u);
}

TEST_F(TooltipTest, GoesWhenThePointerLeavesTheRectangleOrTheWindowOrPresses) {
    tip_->SetTool({50, 50, 100, 40}, "tip");
    MovePointer(170, 165);
    ASSERT_TRUE(RunUntil([&] { return tip_->Shown(); }, 3s));
    MovePointer(170, 300);  // still over the window, out of the rectangle
    EXPECT_TRUE(RunUntil([&] { return !tip_->Shown(); }, 1s));

    MovePointer(172, 166);
    ASSERT_TRUE(RunUntil([&] { return tip_->Shown(); }, 3s));
    MovePointer(20, 20);  // off the window
    EXPECT_TRUE(RunUntil([&] { return !tip_->Shown(); }, 1s));

    MovePointer(170, 165);
    ASSERT_TRUE(RunUntil([&] { return tip_->Shown(); }, 3s));
    LeftButton(true);
    LeftButton(false);
    EXPECT_TRUE(RunUntil([&] { return !tip_->Shown(); }, 1s));
    // And it stays away while the pointer stays in the rectangle.
    MovePointer(171, 166);
    Settle(800ms);
    EXPECT_FALSE(tip_->Shown());
}

TEST_F(TooltipTest, LongTextsWrapAtTheMaximumWidthAndAnEmptyTextRemovesTheTool) {
    std::string long_text;
    for (int i = 0; i < 300; ++i) long_text += "视频";
    tip_->SetTool({0, 0, 400, 300}, Gbk(long_text));
    MovePointer(110, 110);
    ASSERT_TRUE(RunUntil([&] { return tip_->Shown(); }, 3s));
    EXPECT_LE(tip_->ShownRect().width, Tooltip::kDefaultMaxWidth);
    EXPECT_GT(tip_->ShownRect().height, 40);  // several lines

    tip_->SetTool({0, 0, 400, 300}, "");
    EXPECT_FALSE(tip_->Shown());
    MovePointer(120, 120);
    Settle(800ms);
    EXPECT_FALSE(tip_->Shown());
}

}  // namespace
}  // namespace vidmora::platform
