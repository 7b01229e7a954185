/*
 * Draws a frame button by cutting its cell out of the shared frame-button strip, and turns an
 * activation into a command posted to the host window. FrameButtonCell maps a type, a state and
 * the window's maximised flag to a strip rectangle. OnPaint asks it for the state being drawn, and
 * OnMoved redraws a maximise button so that it picks up the other glyph. UseFrameButtonsForHosts
 * installs a maker that builds these buttons for host frames.
 */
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

// Example: maximise in the normal state with the window maximised gives (207, 2, 28, 19). An
// unknown type gives an empty rectangle, which OnPaint skips because its width is not positive.
RectF FrameButtonCell(int type, ButtonState state, bool maximised) {
    int left = NormalCellLeft(type, maximised);
    if (left < 0) return {};
    int stride = type == kTypeClose ? 40 : 29;
    // The shift is the state's enum value times the stride, so the result depends on how
    // ButtonState numbers hover and pressed.
    if (state == ButtonState::kHover || state == ButtonState::kPressed) left += static_cast<int>(state) * stride;
    return MakeRectF(left, 2, type == kTypeClose ? 39 : 28, 19);
}

ControlHandle FrameButton::CreateFrameButton(ParentRef parent, int left, int top, int width, int height, int type,
                                             Visibility visibility) {
    type_ = type;
    CreateOptions options;
    options.visibility = visibility;
    options.focusability = Focusability::kNotFocusable;
    options.transition_interval = 60;
    return Create(parent, MakeRectF(left, top, width, height), ControlKind::kFrameButton, options);
}

void FrameButton::OnPaint(PaintContext& context) {
    const ImagePtr& strip = FrameButtonStrip();
    WindowPort* window = GetHostWindow();
    bool maximised = window && window->IsMaximized();
    RectF cell = FrameButtonCell(type_, drawn_state(), maximised);
    if (strip && cell.width > 0)
        DrawImagePart(context.graphics, strip->Surface(), cell, MakeRectF(0, 0, Width(), Height()));
}

void FrameButton::OnActivated() {
    WindowPort* window = GetHostWindow();
    if (!window) return;
    switch (type_) {
    case kTypeClose:
        window->Post(platform::WM_CLOSE, 0, 0);
        break;
    case kTypeMaximise:
        // The command is chosen from the window's state at click time: restore when it is
        // maximised, maximise otherwise.
        window->Post(platform::WM_SYSCOMMAND, window->IsMaximized() ? platform::SC_RESTORE : platform::SC_MAXIMIZE, 0);
        break;
    case kTypeMinimise:
        if (!window->IsMinimized()) window->Post(platform::WM_SYSCOMMAND, platform::SC_MINIMIZE, 0);
        break;
    default:
        break;  // the further kinds belong to the application's handlers
    }
}

bool FrameButton::OnMoved() {
    // A maximise button moves when the window is maximised or restored, and
    // then shows the other glyph.
    if (type_ == kTypeMaximise) ShowState(ButtonState::kNormal, Redrawing::kAlways, 0);
    return true;
}

bool FrameButton::OnDestroyed() {
    // With type 0, a later paint finds no cell and a later activation does nothing.
    type_ = 0;
    return ButtonBase::OnDestroyed();
}

void UseFrameButtonsForHosts() {
    FrameControlMakers makers = GetFrameControlMakers();
    makers.button = [](HostWindow& host, const RectF& r, int type) -> std::unique_ptr<Control> {
        auto button = std::make_unique<FrameButton>();
        // A failed creation gives the host null rather than a half-made control.
        if (!button->CreateFrameButton(host.window(), Px(r.left), Px(r.top), Px(r.width), Px(r.height), type))
            return nullptr;
        return button;
    };
    SetFrameControlMakers(std::move(makers));
}

}  // namespace vidmora::toolkit
