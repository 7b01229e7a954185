// Where every panel and control of the main window goes for a window of a
// given size: the fixed formulas the size-changed event applies, kept free of
// windows and controls so that they can be checked as a table. Fractions are
// truncated towards zero, as integer division does.
#pragma once

#include "platform/geometry.h"
#include "platform/messages.h"

#include <array>
#include <cstdint>

namespace vidmora::app {

using platform::Rect;
using platform::Size;

// The window never gets smaller than this: a smaller size is raised back at
// the next size event.
inline constexpr Size kMinimumWindowSize{960, 610};
inline constexpr Size kInitialWindowSize{960, 610};
inline constexpr platform::Point kInitialWindowPosition{50, 50};

// Each field's rectangle is in the coordinates of what it lies on: the main
// window for the panels and the title strip, the play bar panel for the play
// bar's controls and the quality group, the list panel for the subfile list,
// the source panel for the source view's controls.
struct MainLayout {
    // Panels of the main window.
    Rect videoPanel;
    Rect listPanel;
    Rect playBarPanel;
    Rect sourcePanel;

    // The title strip.
    Rect closeButton;
    Rect maximiseButton;
    Rect minimiseButton;
    Rect separator;
    Rect playLinkButton;
    Rect openTorrentButton;
    Rect linkBoxFrame;
    Rect linkBox;  // inside linkBoxFrame
    Rect sourceViewButton;

    // On the play bar panel.
    Rect playPauseButton;
    Rect stopButton;
    Rect progressBar;
    Rect volumeBar;
    Rect listButton;
    Rect fullScreenButton;
    Rect volumeButton;
    // The cache-mode button, then standard, high and super definition.
    std::array<Rect, 4> qualityButtons;

    // On the list panel. Ten pixels wider than the panel, so its rightmost
    // ten pixels are cut off, which hides the list's vertical border.
    Rect subfileList;

    // On the source panel.
    Rect resultList;
    Rect banner;
    Rect nextBannerButton;
    Rect searchBarBack;
    Rect pagerBack;
    Rect pageLabel;
    Rect searchButton;
    Rect nextPageButton;
    Rect previousPageButton;
};

// The size the window must have: each side raised to the minimum.
Size RaisedToMinimum(Size size);

// The layout of a window of the given size (already at least the minimum).
MainLayout LayOutMainWindow(Size window, bool listPanelShown, bool fullScreen);

// The play list panel's place alone, for the list button, which slides it in
// and out without a whole layout pass: just beyond the right edge when hidden.
Rect ListPanelPlace(Size window, bool listPanelShown);

// The play bar panel's place while a full-screen film hides it (just below
// the bottom edge) or shows it.
Rect PlayBarPanelPlace(Size window, bool hidden);

// The main window's own border bands. The pointer's x comes as the low 16
// bits of the hit-test message's lparam, read unsigned, and y as the high 16
// bits, read signed. The tests run left, right, top, bottom, so a corner
// counts as its side; there are no corner answers. The band is the two
// outermost columns or rows on the left and at the top but only the last one
// inside the window on the right and at the bottom. Returns HTNOWHERE when
// the point lies in no band, and the window's own hit test decides.
platform::LResult BorderHitTest(platform::LParam lparam, const Rect& windowOnScreen);

}  // namespace vidmora::app
