#include "app/notice_window.h"

#include "app/app_art.h"
#include "platform/event_loop.h"
#include "text/encoding.h"

namespace vidmora::app {

void NoticeWindow::Show(const Text& text) {
    Close();
    text_ = text;

    // Placed near the top of the owner's video area, centred, so the text
    // is read where the film would show.
    platform::Rect place{50, 50, kWidth, kHeight};
    if (owner_ && owner_->IsAlive()) {
        platform::Rect o = owner_->ScreenRect();
        place.x = o.x + (o.width - kWidth) / 2;
        place.y = o.y + 60;
    }
    platform::WindowOptions options;
    options.owner = owner_;
    options.bounds = place;
    options.kind = platform::WindowKind::kPopup;
    options.borderless = true;
    options.argb_visual = true;
    options.keep_background = true;
    // The popup is named after its text, so that a person or a script
    // looking at the window list reads what it says.
    options.title = text_;
    window_ = platform::Window::Create(options);
    if (!window_) return;
    port_ = std::make_unique<toolkit::PlatformWindowPort>(*window_,
                                                          toolkit::WindowStyles{false, false, false});
    host_ = std::make_unique<toolkit::HostWindow>();

    toolkit::AttachOptions attach;
    auto back = EmbeddedPicture("notice_back");
    attach.image = ByteArray(back.begin(), back.end());
    attach.frame_flags = 0;
    attach.window_alpha = 180;
    attach.frame_style = toolkit::FrameStyle::kPlain;
    attach.defer_first_show = false;
    attach.resizable = false;
    attach.caption_drag = true;
    attach.edge_fade = true;
    attach.blur = true;
    host_->Attach(*port_, attach);

    label_.CreateLabel(port_.get(), 46, 9, 350, 30, GbkToU16(text_),
                       {.text_colour = toolkit::MakeArgb(0x000000, 254)});
    const int width = window_->ClientSize().width;
    closeButton_.CreateButton(port_.get(), width - 20, 1, 19, 19, u"");
    closeButton_.SetImages(ButtonPictures("notice_close", 19));
    // The popup goes once the press has been handled: destroying the window
    // from inside its own control's handler would pull the button away
    // under its feet.
    closeButton_.SetEventHandler(platform::WM_LBUTTONDOWN, [this] {
        platform::PostToUi(shown_.Token(), [this] { Close(); });
    });
    host_->animator().SetCloseAnimation(toolkit::WindowAnimation::kZoom);
    window_->ShowWithoutActivating();
    host_->compositor().Present();
}

void NoticeWindow::Close() {
    shown_.Renew();
    if (!window_) return;
    closeButton_.Destroy();
    label_.Destroy();
    host_.reset();
    port_.reset();
    window_.reset();
}

}  // namespace vidmora::app
