// The main window's title strip: the source-view button, the link box in
// its frame, the play and open-torrent buttons, the caption and the three
// frame buttons, with the one-pixel line under them. It is a panel across
// the top of the window; a press on its bare part moves the window.
//
// Thread contract: UI thread only.
#pragma once

#include "app/host_panel.h"
#include "app/main_layout.h"
#include "toolkit/controls/edit_box.h"
#include "toolkit/controls/image_box.h"
#include "toolkit/controls/image_button.h"
#include "toolkit/controls/text_label.h"

namespace vidmora::app {

class TitleStrip {
public:
    static constexpr int kHeight = 26;

    ~TitleStrip();
    // Builds the strip across the top of `main`, laid out for `layout`.
    bool Build(platform::Window& main, const MainLayout& layout);
    void Place(const MainLayout& layout, int windowWidth);
    // Hides or shows the three frame buttons (hidden in full screen).
    void ShowFrameButtons(bool shown);

    HostPanel panel;
    toolkit::ImageButton sourceViewButton;
    toolkit::ImageBox linkBoxFrame;
    toolkit::EditBox linkBox;
    toolkit::ImageButton playLinkButton;
    toolkit::ImageButton openTorrentButton;
    toolkit::ImageButton minimiseButton;
    toolkit::ImageButton maximiseButton;
    toolkit::ImageButton closeButton;
    toolkit::TextLabel caption;
    toolkit::ImageBox separator;

private:
    // The link box stays inside its frame: the part of it that would reach
    // past the frame's right edge is cut off.
    static platform::Rect LinkBoxPlace(const MainLayout& layout);
};

}  // namespace vidmora::app
