#include "app/main_layout.h"

#include <algorithm>

namespace vidmora::app {

namespace {

// The title strip's height: panels start below it.
constexpr int kStripHeight = 26;
// The play bar's height; outside full screen the video ends above it.
constexpr int kPlayBarHeight = 60;
constexpr int kListPanelWidth = 300;

}  // namespace

Size RaisedToMinimum(Size size) {
    return {std::max(size.width, kMinimumWindowSize.width), std::max(size.height, kMinimumWindowSize.height)};
}

Rect ListPanelPlace(Size window, bool listPanelShown) {
    const int x = listPanelShown ? window.width - kListPanelWidth : window.width;
    return {x, kStripHeight, kListPanelWidth, window.height - 86};
}

Rect PlayBarPanelPlace(Size window, bool hidden) {
    // Two pixels wider on each side than the window, so the bar's own
    // picture has no visible ends.
    const int y = hidden ? window.height : window.height - kPlayBarHeight;
    return {-2, y, window.width + 4, kPlayBarHeight};
}

MainLayout LayOutMainWindow(Size window, bool listPanelShown, bool fullScreen) {
    const int w = window.width;
    const int h = window.height;
    MainLayout l;

    l.listPanel = ListPanelPlace(window, listPanelShown);
    l.subfileList = {0, 0, 310, h - 86};

    l.playBarPanel = PlayBarPanelPlace(window, false);
    l.playPauseButton = {5, 5, 60, 60};
    l.stopButton = {57, 15, 35, 35};
    l.progressBar = {2, 0, l.playBarPanel.width - 4, 7};
    l.volumeBar = {w - 165, 30, 100, 7};
    l.listButton = {w - 30, 20, 35, 35};
    l.fullScreenButton = {w - 60, 20, 35, 35};
    l.volumeButton = {w - 190, 20, 35, 35};

    l.closeButton = {w - 40, -1, 39, 21};
    l.maximiseButton = {w - 79, -1, 39, 21};
    l.minimiseButton = {w - 118, -1, 39, 21};
    l.separator = {62, 25, w, 1};

    // In full screen the video keeps the window's bottom three pixels free:
    // a pointer moved there brings the hidden play bar back.
    l.videoPanel = fullScreen ? Rect{0, 0, w, h - 3} : Rect{0, kStripHeight, w, h - 86};

    // The quality group is centred on the play bar: 136 + 3 × 80 = 376 wide.
    const int x0 = (w - 376) / 2;
    l.qualityButtons = {Rect{x0, 12, 136, 40}, Rect{x0 + 136, 12, 80, 40}, Rect{x0 + 216, 12, 80, 40},
                        Rect{x0 + 296, 12, 80, 40}};

    l.playLinkButton = {w - 282, 1, 77, 23};
    l.openTorrentButton = {w - 200, 1, 77, 23};
    l.linkBoxFrame = {w - 665, 1, 380, 23};
    l.linkBox = {13, 1, 380, 23};
    l.sourceViewButton = {w - 785, 1, 120, 24};

    l.sourcePanel = {0, kStripHeight, w, h - kStripHeight};
    const int s = l.sourcePanel.height;
    const int sw = l.sourcePanel.width;
    l.resultList = {0, 310, w, s - 300};
    l.banner = {30, 5, sw - 60, 270};
    l.nextBannerButton = {w - 23, 120, 20, 26};
    l.searchBarBack = {0, 270, w + 30, 42};
    l.pagerBack = {w - 260, 268, 260, 50};
    l.pageLabel = {w - 145, 275, 100, 30};
    l.searchButton = {260, 276, 100, 30};
    l.nextPageButton = {w - 97, 263, 90, 50};
    l.previousPageButton = {w - 255, 263, 90, 50};
    return l;
}

platform::LResult BorderHitTest(platform::LParam lparam, const Rect& win) {
    const auto bits = static_cast<std::uint32_t>(lparam);
    const int x = static_cast<int>(bits & 0xFFFF);  // unsigned, as the window system packs it
    const int y = static_cast<std::int16_t>(bits >> 16);
    if (x - win.x < 2) return platform::HTLEFT;
    if (win.x + win.width - x < 2) return platform::HTRIGHT;
    if (y - win.y < 2) return platform::HTTOP;
    if (win.y + win.height - y < 2) return platform::HTBOTTOM;
    return platform::HTNOWHERE;
}

}  // namespace vidmora::app
