// The buttons at the top right of a host window's frame: close,
// maximise/restore, minimise and four further kinds that only draw
// themselves. Each draws its glyph from the shared frame-button strip and
// turns a click into the matching window command; hover, press and the
// fades between them are the shared button behaviour.
//
// Thread contract: like every control, a frame button belongs to the UI
// thread of its host window.
#pragma once

#include <memory>

#include "toolkit/controls/button_behaviour.h"
#include "toolkit/core/geometry.h"

namespace vidmora::toolkit {

class HostWindow;

class FrameButton : public ButtonBase {
public:
    // The hover look fades in over 3 frames and out over 4, 60 ms apart.
    FrameButton() : ButtonBase(Fades{3, 4}) {}

    // Button types are frame flags: 4 close, 8 maximise/restore,
    // 16 minimise, 32, 64, 128, 256 the further kinds.
    ControlHandle CreateFrameButton(ParentRef parent, int left, int top, int width, int height, int type,
                                    Visibility visibility = Visibility::kShown);
    int Type() const { return type_; }

protected:
    void OnPaint(PaintContext& context) override;
    void OnActivated() override;
    bool OnMoved() override;
    bool OnDestroyed() override;

private:
    int type_ = 0;
};

// The strip cell (x, y, width, height) a button of the type shows in the
// state; the normal cell also for other states. Maximise shows the restore
// glyph while the window is maximised.
RectF FrameButtonCell(int type, ButtonState state, bool maximised);

// Makes the host windows' frame buttons from this class from now on.
void UseFrameButtonsForHosts();

}  // namespace vidmora::toolkit
