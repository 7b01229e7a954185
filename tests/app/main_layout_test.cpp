#include "app/main_layout.h"

#include <gtest/gtest.h>

namespace vidmora::app {
namespace {

using platform::MakeLParam;

TEST(MainLayout, SizesBelowTheMinimumAreRaisedSideBySide) {
    struct Case { Size in, out; };
    const Case cases[] = {
        {{960, 610}, {960, 610}},  {{959, 610}, {960, 610}}, {{960, 609}, {960, 610}},
        {{100, 2000}, {960, 2000}}, {{1920, 1}, {1920, 610}}, {{0, 0}, {960, 610}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RaisedToMinimum(c.in), c.out) << c.in.width << "x" << c.in.height;
    }
}

// The quality group is centred by a truncated half: 961 and 960 share x0 292.
TEST(MainLayout, QualityGroupAndTitleStripFollowTheWidth) {
    struct Case { int width; int x0; int linkFrameX; int closeX; int sourceViewX; };
    const Case cases[] = {
        {960, 292, 295, 920, 175},
        {961, 292, 296, 921, 176},
        {962, 293, 297, 922, 177},
        {1920, 772, 1255, 1880, 1135},
    };
    for (const auto& c : cases) {
        const MainLayout l = LayOutMainWindow({c.width, 610}, false, false);
        SCOPED_TRACE(c.width);
        EXPECT_EQ(l.qualityButtons[0], (Rect{c.x0, 12, 136, 40}));
        EXPECT_EQ(l.qualityButtons[1].x, c.x0 + 136);
        EXPECT_EQ(l.qualityButtons[2].x, c.x0 + 216);
        EXPECT_EQ(l.qualityButtons[3].x, c.x0 + 296);
        EXPECT_EQ(l.linkBoxFrame, (Rect{c.linkFrameX, 1, 380, 23}));
        EXPECT_EQ(l.closeButton, (Rect{c.closeX, -1, 39, 21}));
        EXPECT_EQ(l.sourceViewButton.x, c.sourceViewX);
        // The buttons of the strip never overlap each other.
        EXPECT_LE(l.minimiseButton.Right(), l.maximiseButton.x);
        EXPECT_LE(l.maximiseButton.Right(), l.closeButton.x);
        EXPECT_LE(l.playLinkButton.Right(), l.openTorrentButton.x);
    }
}

TEST(MainLayout, PanelsByState) {
    struct Case { bool list, full; Rect video, listPanel; };
    const Size size{1000, 700};
    const Case cases[] = {
        {false, false, {0, 26, 1000, 614}, {1000, 26, 300, 614}},
        {true, false, {0, 26, 1000, 614}, {700, 26, 300, 614}},
        // Full screen leaves the bottom three pixels for bringing the bar back.
        {false, true, {0, 0, 1000, 697}, {1000, 26, 300, 614}},
        {true, true, {0, 0, 1000, 697}, {700, 26, 300, 614}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "list " << c.list << " full " << c.full);
        const MainLayout l = LayOutMainWindow(size, c.list, c.full);
        EXPECT_EQ(l.videoPanel, c.video);
        EXPECT_EQ(l.listPanel, c.listPanel);
        EXPECT_EQ(l.listPanel, ListPanelPlace(size, c.list));
        EXPECT_EQ(l.playBarPanel, (Rect{-2, 640, 1004, 60}));
        EXPECT_EQ(l.sourcePanel, (Rect{0, 26, 1000, 674}));
    }
}

TEST(MainLayout, PanelContentsFollowThePanels) {
    const MainLayout l = LayOutMainWindow({1000, 700}, false, false);
    // The progress bar spans the bar panel but for two pixels at each end.
    EXPECT_EQ(l.progressBar, (Rect{2, 0, 1000, 7}));
    // The subfile list is ten pixels wider than its panel and as high.
    EXPECT_EQ(l.subfileList.width, l.listPanel.width + 10);
    EXPECT_EQ(l.subfileList.height, l.listPanel.height);
    // The result list starts under the search bar and runs ten pixels past the
    // source panel's bottom.
    EXPECT_EQ(l.resultList, (Rect{0, 310, 1000, 374}));
    EXPECT_EQ(l.banner, (Rect{30, 5, 940, 270}));
    // The right-hand controls keep their distance from the right edge.
    EXPECT_EQ(l.nextBannerButton.Right(), 1000 - 3);
    EXPECT_EQ(l.nextPageButton.Right(), 1000 - 7);
    EXPECT_EQ(l.listButton.x, 970);
    EXPECT_EQ(l.volumeBar.x, 835);
}

TEST(MainLayout, HiddenPlayBarSitsJustBelowTheWindow) {
    EXPECT_EQ(PlayBarPanelPlace({1280, 1024}, true), (Rect{-2, 1024, 1284, 60}));
    EXPECT_EQ(PlayBarPanelPlace({1280, 1024}, false), (Rect{-2, 964, 1284, 60}));
}

TEST(MainLayout, BorderBandsAreTwoPixelsOutsideAndOneInside) {
    const Rect win{100, 50, 960, 610};  // right edge 1060, bottom 660
    struct Case { int x, y; platform::LResult hit; };
    const Case cases[] = {
        {100, 300, platform::HTLEFT},    {101, 300, platform::HTLEFT},   {102, 300, platform::HTNOWHERE},
        {1059, 300, platform::HTRIGHT},  {1058, 300, platform::HTNOWHERE},
        {500, 50, platform::HTTOP},      {500, 51, platform::HTTOP},     {500, 52, platform::HTNOWHERE},
        {500, 659, platform::HTBOTTOM},  {500, 658, platform::HTNOWHERE},
        // Corners count as their side: left and right are tested first.
        {100, 50, platform::HTLEFT},     {1059, 659, platform::HTRIGHT}, {1059, 50, platform::HTRIGHT},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BorderHitTest(MakeLParam(c.x, c.y), win), c.hit) << c.x << "," << c.y;
    }
}

TEST(MainLayout, HitTestReadsXUnsignedAndYSigned) {
    // A window above the screen's top: y arrives negative and still hits.
    EXPECT_EQ(BorderHitTest(MakeLParam(500, -20), Rect{100, -20, 960, 610}), platform::HTTOP);
    // A window left of the screen: x = -5 arrives as 65531, far to the right.
    EXPECT_EQ(BorderHitTest(MakeLParam(-5, 300), Rect{-5, 50, 960, 610}), platform::HTRIGHT);
}

}  // namespace
}  // namespace vidmora::app
