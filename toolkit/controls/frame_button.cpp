#include "toolkit/controls/frame_button.h"

#include "toolkit/core/drawing.h"
#include "toolkit/core/frame_controls.h"
#include "toolkit/core/host_window.h"
#include "toolkit/core/messages.h"
#include "toolkit/core/resources.h"
#include "toolkit/core/window_port.h"

namespace vidmora::toolkit {

namespace {

constexpr int kTypeClose = 4;
constexpr int kTypeMaximise = 8;
constexpr int kTypeMinimise = 16;

// Left edge of the normal cell of each type; hover and pressed follow at
// one cell stride each (40 for close, 29 for the others).
int NormalCellLeft(int type, bool maximised) {
    switch (type) {
    case kTypeClose: return 0;
    case kTypeMaximise: return maximised ? 207 : 120;
    case kTypeMinimise: return 294;
    case 32: return 381;
    case 64: return 468;
    case 128: return 555;
    case 256: return 642;
    default: return -1;
    }
}

}  // namespace

RectF FrameButtonCell(int type, int state, bool maximised) {
    int left = NormalCellLeft(type, maximised);
    if (left < 0) return {};
    int stride = type == kTypeClose ? 40 : 29;
    if (state == FrameButton::kHover || state == FrameButton::kPressed) left += state * stride;
    return MakeRectF(left, 2, type == kTypeClose ? 39 : 28, 19);
}

ControlHandle FrameButton::CreateFrameButton(ParentRef parent, int left, int top, int width, int height, int type,
                                             bool visible) {
    type_ = type;
    state_ = kNormal;
    return Create(parent, MakeRectF(left, top, width, height), kind::kFrameButton, visible, false, 0, 60, 0, 0);
}

void FrameButton::PaintFrameButton(int state, bool force, int transitionFrames) {
    if (state == state_ && !force) return;
    SetTransition(transitionFrames);
    PaintContext context;
    if (BeginRepaint(context)) {
        const ImagePtr& strip = FrameButtonStrip();
        WindowPort* window = GetHostWindow();
        bool maximised = window && window->IsMaximized();
        RectF cell = FrameButtonCell(type_, state, maximised);
        if (strip && cell.width > 0)
            DrawImagePart(context.graphics, strip->Surface(), cell, MakeRectF(0, 0, Width(), Height()));
        EndRepaint(context);
    }
    state_ = state;
}

void FrameButton::OnClick() {
    WindowPort* window = GetHostWindow();
    if (disabled() || !window) return;
    switch (type_) {
    case kTypeClose:
        window->Post(msg::kClose, 0, 0);
        break;
    case kTypeMaximise:
        window->Post(msg::kSysCommand, window->IsMaximized() ? syscmd::kRestore : syscmd::kMaximize, 0);
        break;
    case kTypeMinimise:
        if (!window->IsMinimized()) window->Post(msg::kSysCommand, syscmd::kMinimize, 0);
        break;
    default:
        break;  // the further kinds belong to the application's handlers
    }
}

Word FrameButton::HandleMessage(ControlHandle self, unsigned event, Word wparam, Word lparam) {
    switch (event) {
    case msg::kPaint:
        // The first paint after creation must draw whatever the state.
        PaintFrameButton(kNormal, true, 0);
        return 0;
    case msg::kLButtonDown:
        PaintFrameButton(kPressed, false, 0);
        return 0;
    case msg::kLButtonUp:
        PaintFrameButton(kHover, false, 0);
        return 0;
    case EvMouseEnter:
        PaintFrameButton(kHover, false, 3);
        return 0;
    case EvMouseLeave:
        PaintFrameButton(kNormal, false, 4);
        return 0;
    case EvClick:
        OnClick();
        return 0;
    case EvMoved:
        if (type_ == kTypeMaximise) PaintFrameButton(kNormal, true, 0);
        return 0;
    case EvPressQuery:
        return 0;
    case msg::kDestroy:
        type_ = 0;
        state_ = kNormal;
        return 0;
    default:
        return -1;
    }
}

void UseFrameButtonsForHosts() {
    FrameControlMakers makers = GetFrameControlMakers();
    makers.button = [](HostWindow& host, const RectF& r, int type) -> Control* {
        auto* button = new FrameButton;
        if (!button->CreateFrameButton(host.window(), Px(r.left), Px(r.top), Px(r.width), Px(r.height), type)) {
            delete button;
            return nullptr;
        }
        return button;
    };
    SetFrameControlMakers(std::move(makers));
}

}  // namespace vidmora::toolkit
