// The animation part of a host window: the show and close animations and
// the fade-in of a new background.
//
// They draw the composed window image (the back buffer) onto a temporary
// surface with a constant alpha and show it through the layered update.
// Every frame runs from a timer of the window's loop, so the window's thread
// never waits: show and close frames follow each other on the window's
// frame timer with the pause each style asks for, the fade-in on a 50 ms
// timer. Composition is suspended meanwhile.
//
// A close (WM_CLOSE) that arrives while the window is shown animated waits
// for the last frame; with a close animation the window is hidden and the
// close passed on only after its last frame.
//
// Thread contract: used only on the host window's thread.
#pragma once

#include <functional>
#include <vector>

#include "toolkit/core/cairo_handles.h"
#include "toolkit/core/handles.h"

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

    // Shows the window; with a style other than kNone its frames follow and
    // `shown` runs after the last one (not when the host goes meanwhile).
    void ShowAnimated(WindowAnimation style, int duration_ms = 200, std::function<void()> shown = {});
    void SetCloseAnimation(WindowAnimation style) { close_animation_ = style; }
    WindowAnimation close_animation() const { return close_animation_; }
    // A WM_CLOSE reached the host: answers true when the animator takes it
    // over (it waits for a show animation, or the close animation plays
    // first) and passes it on to the window's previous procedure itself,
    // after hiding the window.
    bool TakeOverClose(Word wparam, Word lparam);
    bool showing() const { return running_ == Running::kShow; }
    bool closing() const { return running_ == Running::kClose; }

    // Keeps the window's present image: the fade-in blends from it.
    void KeepFadeStart();
    // Fades the back buffer in over five 50 ms steps.
    void StartFadeIn();
    void FadeInTick();
    void Reset();

    // Frames shown by the last animation (alpha of each), for inspection.
    const std::vector<int>& alphas() const { return alphas_; }

private:
    enum class Running { kNothing, kShow, kClose };
    // Draws and shows frame `i` (1-based); answers the pause before the next.
    using FrameDrawer = std::function<int(int i)>;

    void StartCloseAnimation(Word wparam, Word lparam);
    // Shows the first frame now and the rest on the frame timer, then runs
    // `finish` one pause after the last.
    void RunFrames(Running what, int count, FrameDrawer draw, std::function<void()> finish);
    void NextFrame();
    void ShowFrame(int alpha);
    void StopFrames();
    Word FrameTimer() const;

    HostWindow& host_;
    WindowAnimation close_animation_ = WindowAnimation::kNone;
    Running running_ = Running::kNothing;
    int frame_ = 0;
    int frame_count_ = 0;
    FrameDrawer draw_frame_;
    std::function<void()> finish_frames_;
    // The picture each frame is drawn into.
    SurfacePtr frame_image_;
    ContextPtr frame_context_;
    // A close that came while the window was shown animated.
    bool close_after_show_ = false;
    Word close_wparam_ = 0;
    Word close_lparam_ = 0;
    SurfacePtr fade_snapshot_;
    int fade_alpha_ = 0;
    std::vector<int> alphas_;
};

}  // namespace vidmora::toolkit
