// The buttons at the top right of a host window's frame: close,
// maximise/restore, minimise and four further kinds that only draw
// themselves. Each draws its glyph from the shared frame-button strip and
// turns a click into the matching window command.
//
// Thread contract: like every control, a frame button belongs to the UI
// thread of its host window.
#pragma once

#include "toolkit/core/control.h"
#include "toolkit/core/geometry.h"

namespace vidmora::toolkit {

class HostWindow;

class FrameButton : public Control {
public:
    // Button types are frame flags: 4 close, 8 maximise/restore,
    // 16 minimise, 32, 64, 128, 256 the further kinds.
    enum State : int { kNormal = 0, kHover = 1, kPressed = 2 };

    Word HandleMessage(ControlHandle self, unsigned event, Word wparam, Word lparam) override;
    // Redraws the cell for the state when it differs from the one drawn last,
    // or when forced; the change fades over the given number of frames.
    void PaintFrameButton(int state, bool force, int transitionFrames);
    ControlHandle CreateFrameButton(ParentRef parent, int left, int top, int width, int height, int type,
                                    bool visible = true);
    int Type() const { return type_; }
    int DrawnState() const { return state_; }

private:
    void OnClick();
    int type_ = 0;
    int state_ = kNormal;
};

// The strip cell (x, y, width, height) a button of the type shows in the
// state; the normal cell also for other states. Maximise shows the restore
// glyph while the window is maximised.
RectF FrameButtonCell(int type, int state, bool maximised);

// Makes the host windows' frame buttons from this class from now on.
void UseFrameButtonsForHosts();

}  // namespace vidmora::toolkit
