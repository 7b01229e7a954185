#include "toolkit/controls/button_behaviour.h"

namespace vidmora::toolkit {
namespace {

bool ActivationKey(int key) { return key == platform::VK_SPACE || key == platform::VK_RETURN; }

}  // namespace

void ButtonBase::ShowState(ButtonState state, Redrawing when, int fade_frames) {
    if (state == drawn_state_ && when == Redrawing::kIfChanged) return;
    SetTransition(fade_frames);
    drawn_state_ = state;
    Repaint();
}

bool ButtonBase::OnPaintRequested() {
    // A new surface (creation, a new size) is blank whatever was drawn before.
    ShowState(ButtonState::kNormal, Redrawing::kAlways, 0);
    return true;
}

bool ButtonBase::OnMouseDown(const MouseEvent&) {
    held_by_mouse_ = true;
    ShowState(ButtonState::kPressed, Redrawing::kIfChanged, 0);
    return true;
}

bool ButtonBase::OnMouseUp(const MouseEvent&) {
    held_by_mouse_ = false;
    // The host sends the release to the pressed button wherever the pointer
    // is; a release outside is followed by a leave.
    ShowState(ButtonState::kHover, Redrawing::kIfChanged, 0);
    return true;
}

bool ButtonBase::OnMouseEnter(const CrossingEvent&) {
    hovered_ = true;
    ShowState(ButtonState::kHover, Redrawing::kIfChanged, fades_.enter);
    return true;
}

bool ButtonBase::OnMouseLeave(const CrossingEvent&) {
    hovered_ = false;
    ShowState(ButtonState::kNormal, Redrawing::kIfChanged, fades_.leave);
    return true;
}

bool ButtonBase::OnKey(const KeyEvent& e) {
    if (e.system || !ActivationKey(e.key) || disabled()) return false;
    if (e.action == KeyAction::kDown) {
        held_by_keyboard_ = true;
        ShowState(ButtonState::kPressed, Redrawing::kIfChanged, 0);
    } else if (e.action == KeyAction::kUp && held_by_keyboard_) {
        held_by_keyboard_ = false;
        ShowState(RestingState(), Redrawing::kIfChanged, 0);
    }
    // The key goes on to the host, which turns the press into the click that
    // reaches the application's handlers as well.
    return false;
}

bool ButtonBase::OnFocus(const FocusEvent& e) {
    if (!e.gained && held_by_keyboard_) {
        held_by_keyboard_ = false;
        ShowState(RestingState(), Redrawing::kIfChanged, 0);
    }
    return false;
}

bool ButtonBase::OnClick() {
    if (!disabled()) OnActivated();
    return true;
}

bool ButtonBase::OnDestroyed() {
    drawn_state_ = ButtonState::kNormal;
    hovered_ = held_by_mouse_ = held_by_keyboard_ = false;
    return true;
}

}  // namespace vidmora::toolkit
