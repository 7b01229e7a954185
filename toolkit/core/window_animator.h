// The animation part of a host window: the show and close animations and
// the fade-in of a new background.
//
// They draw the composed window image (the back buffer) onto a temporary
// surface with a constant alpha and show it through the layered update.
// Show and close run their frames on the window's thread and run pending
// events between frames; the fade-in runs on a 50 ms timer. Composition is
// suspended meanwhile.
//
// Thread contract: used only on the host window's thread.
#pragma once

#include <vector>

#include "toolkit/core/cairo_handles.h"

namespace vidmora::toolkit {

class HostWindow;

// Show and close animations. Wipes reveal the window from one side when it
// shows and take it away towards the other when it closes.
enum class WindowAnimation : int {
    kNone = 0,
    kFade = 1,
    kShrink = 2,  // closing only: grows a little, then shrinks while fading
    kWipeFromLeft = 3,
    kWipeFromRight = 4,
    kWipeFromTop = 5,
    kWipeFromBottom = 6,
    kZoom = 7,
};

class WindowAnimator {
public:
    explicit WindowAnimator(HostWindow& host) : host_(host) {}

    void ShowAnimated(WindowAnimation style, int duration_ms = 200);
    void SetCloseAnimation(WindowAnimation style) { close_animation_ = style; }
    WindowAnimation close_animation() const { return close_animation_; }
    // Plays the close animation when one is set (the window closes); the
    // window is hidden after it.
    void PlayCloseIfSet();

    // Keeps the window's present image: the fade-in blends from it.
    void KeepFadeStart();
    // Fades the back buffer in over five 50 ms steps.
    void StartFadeIn();
    void FadeInTick();
    void Reset();

    // Frames shown by the last animation (alpha of each), for inspection.
    const std::vector<int>& alphas() const { return alphas_; }

private:
    void PlayCloseAnimation();

    HostWindow& host_;
    WindowAnimation close_animation_ = WindowAnimation::kNone;
    SurfacePtr fade_snapshot_;
    int fade_alpha_ = 0;
    std::vector<int> alphas_;
};

}  // namespace vidmora::toolkit
