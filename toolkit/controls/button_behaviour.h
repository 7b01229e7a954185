// The behaviour every clickable control shares: hover, press, keyboard
// activation, click, and the cross-fade between the looks of its states.
//
// The host window captures the pointer while a button is pressed (a button
// takes the press without taking the focus), turns a release over the
// pressed control into a click, and turns Space or Enter on the focused
// control into a click as well. ButtonBase keeps the state those events
// leave (hovered, held by the mouse, held by the keyboard), decides which
// look shows, and calls OnActivated for a click on an enabled button. A
// concrete button adds only its painting (OnPaint, for drawn_state()) and
// what a click does.
//
// Thread contract: like every control, a button belongs to the UI thread of
// its host window.
#pragma once

#include "toolkit/core/control.h"

namespace vidmora::toolkit {

class ButtonBase : public Control {
public:
    // How many transition frames each change of look takes.
    struct Fades {
        int enter = 0;  // normal to hover
        int leave = 0;  // back to normal
    };
    enum class Redrawing { kIfChanged, kAlways };

    // The look drawn last.
    ButtonState drawn_state() const { return drawn_state_; }
    bool hovered() const { return hovered_; }
    // Held down by the mouse or by the keyboard.
    bool held() const { return held_by_mouse_ || held_by_keyboard_; }

    // Draws the look of a state (through OnPaint) when it differs from the
    // one drawn last, or always; the change fades over the given frames.
    void ShowState(ButtonState state, Redrawing when, int fade_frames);

protected:
    explicit ButtonBase(Fades fades) : fades_(fades) {}

    // A click on an enabled button, by mouse, keyboard or access key.
    virtual void OnActivated() {}

    bool OnPaintRequested() override;
    bool OnMouseDown(const MouseEvent& e) override;
    bool OnMouseUp(const MouseEvent& e) override;
    bool OnMouseEnter(const CrossingEvent& e) override;
    bool OnMouseLeave(const CrossingEvent& e) override;
    bool OnKey(const KeyEvent& e) override;
    bool OnFocus(const FocusEvent& e) override;
    bool OnClick() override;
    bool OnDestroyed() override;
    bool TakesPress() const override { return true; }

private:
    // The look the state calls for when nothing is pressed.
    ButtonState RestingState() const { return hovered_ ? ButtonState::kHover : ButtonState::kNormal; }

    Fades fades_;
    ButtonState drawn_state_ = ButtonState::kNormal;
    bool hovered_ = false;
    bool held_by_mouse_ = false;
    bool held_by_keyboard_ = false;
};

}  // namespace vidmora::toolkit
