/*
 * Builds the title strip's controls on one panel and lays them out. Build makes the panel across
 * the window's top, creates each control at a placeholder spot, then calls Place, which moves
 * every control to its MainLayout rectangle. Place can be called again for a new layout or window
 * width; before Build has made the panel it does nothing.
 */
#include "app/title_strip.h"

#include <algorithm>

#include "app/app_art.h"
#include "source/builtin_settings.h"
#include "text/encoding.h"

namespace vidmora::app {
namespace {

constexpr toolkit::ColorRef kStripColour = toolkit::Rgb(22, 24, 27);

}  // namespace

// The body runs before the members' own destructors, so each control is destroyed while the panel
// hosting it still exists.
TitleStrip::~TitleStrip() {
    for (toolkit::Control* c : std::initializer_list<toolkit::Control*>{
             &sourceViewButton, &linkBox, &linkBoxFrame, &playLinkButton, &openTorrentButton, &minimiseButton,
             &maximiseButton, &closeButton, &caption, &separator})
        c->Destroy();
}

platform::Rect TitleStrip::LinkBoxPlace(const MainLayout& layout) {
    const Rect& frame = layout.linkBoxFrame;
    Rect box = layout.linkBox;
    box.x += frame.x;
    box.y += frame.y;
    // Example: with the frame at x 100, width 380, and the box at x 10, width 360, the box lands
    // at x 110 and keeps 360, since 380 − 10 − 4 = 366. A 300-wide frame cuts it to 286, and a
    // frame narrower than the box's offset plus 4 gives 0.
    box.width = std::max(0, std::min(box.width, frame.width - layout.linkBox.x - 4));
    box.height = std::min(box.height, frame.height - layout.linkBox.y);
    return box;
}

bool TitleStrip::Build(platform::Window& main, const MainLayout& layout) {
    const int width = main.ClientSize().width;
    toolkit::AttachOptions look = HostPanel::PlainLook();
    look.colour = kStripColour;
    // A press on the strip's bare part hands the main window to the move
    // loop, as a caption does.
    look.caption_drag = true;
    // Only a failed panel is reported; the controls' coordinates below are placeholders, replaced
    // by Place at the end.
    if (!panel.Create(main, {0, 0, width, kHeight}, look)) return false;
    toolkit::WindowPort* port = panel.port();

    caption.CreateLabel(port, 8, 2, 120, 23, Utf8ToU16("Vidmora媒体"),
                        {.text_colour = toolkit::MakeArgb(toolkit::Rgb(255, 255, 255), 254),
                         .font_size = 14.0f});
    caption.VerticalAlignment(toolkit::VerticalAlign::kCentre);

    sourceViewButton.CreateButton(port, 0, 0, 120, 24, u"");
    sourceViewButton.SetImages(ButtonPictures("source_view", 120));
    sourceViewButton.TipText(Utf8ToU16("片源搜索"), true);

    auto frame = EmbeddedPicture("link_box_frame");
    linkBoxFrame.CreateImageBox(port, 0, 0, 380, 23, toolkit::ImageBytes(frame.begin(), frame.end()));
    linkBox.CreateEditBox(port, 0, 0, 360, 21, Gbk(settings::kLinkBoxPlaceholderUtf8),
                          {.text_colour = toolkit::MakeArgb(toolkit::Rgb(220, 224, 230), 254),
                           .background = 0, .border = 0});

    playLinkButton.CreateButton(port, 0, 0, 77, 23, u"");
    playLinkButton.SetImages(ButtonPictures("play_link", 77));
    playLinkButton.TipText(Utf8ToU16("播放"), true);
    openTorrentButton.CreateButton(port, 0, 0, 77, 23, u"");
    openTorrentButton.SetImages(ButtonPictures("open_torrent", 77));
    openTorrentButton.TipText(Utf8ToU16("打开种子"), true);

    minimiseButton.CreateButton(port, 0, -1, 39, 21, u"");
    minimiseButton.SetImages(ButtonPictures("window_minimise", 39));
    maximiseButton.CreateButton(port, 0, -1, 39, 21, u"");
    maximiseButton.SetImages(ButtonPictures("window_maximise", 39));
    closeButton.CreateButton(port, 0, -1, 39, 21, u"");
    closeButton.SetImages(ButtonPictures("window_close", 39));

    // Starts on the strip's bottom row (y 25 of 26), as wide as the window; Place then moves it to
    // layout.separator.
    separator.CreateImageBox(port, 62, 25, width, 1, {},
                             {.background = toolkit::MakeArgb(toolkit::Rgb(12, 121, 249), 120)});
    Place(layout, width);
    return true;
}

void TitleStrip::Place(const MainLayout& layout, int windowWidth) {
    // Before Build there is no panel and none of the controls to move.
    if (!panel.created()) return;
    panel.window().SetBounds({0, 0, windowWidth, kHeight});
    MoveTo(sourceViewButton, layout.sourceViewButton);
    MoveTo(linkBoxFrame, layout.linkBoxFrame);
    MoveTo(linkBox, LinkBoxPlace(layout));
    MoveTo(playLinkButton, layout.playLinkButton);
    MoveTo(openTorrentButton, layout.openTorrentButton);
    MoveTo(minimiseButton, layout.minimiseButton);
    MoveTo(maximiseButton, layout.maximiseButton);
    MoveTo(closeButton, layout.closeButton);
    MoveTo(separator, layout.separator);
}

void TitleStrip::ShowFrameButtons(bool shown) {
    minimiseButton.Visible(shown);
    maximiseButton.Visible(shown);
    closeButton.Visible(shown);
}

}  // namespace vidmora::app
