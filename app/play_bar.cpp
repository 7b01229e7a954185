/*
 * Builds the play bar's controls on a host panel, moves them to the main layout and keeps them in
 * step with the player: OnPlaybackTick asks the player for its time and length, then refreshes the
 * progress bar, time label and play/pause picture, and repeats arrow-key seeks. Bind must run
 * after Build and before the handlers can act, since they work through the bound state, player and
 * main window. The free seek functions give targets in seconds, with -1 meaning no seek, and the
 * member seeks send only targets of 0 or more. The quality group's pictures are set from outside
 * through the Show and SetQualityButtonDisabled methods.
 */
#include "app/play_bar.h"

#include "app/app_art.h"
#include "app/player_keys.h"
#include "platform/input.h"
#include "playback/player_commands.h"
#include "text/encoding.h"

namespace vidmora::app {
namespace {

constexpr toolkit::Argb kAccentBlue = toolkit::MakeArgb(toolkit::Rgb(12, 121, 249), 254);
constexpr toolkit::Argb kDarkGrey = toolkit::MakeArgb(toolkit::Rgb(35, 35, 35), 254);
constexpr toolkit::Argb kWhite = toolkit::MakeArgb(toolkit::Rgb(255, 255, 255), 254);

// The quality buttons' pictures, from the left: cache mode, standard, high,
// super definition.
struct QualityArt {
    const char* name;
    // Width handed to ButtonPictures with the name; the cache-mode button's picture is wider than
    // the three quality ones.
    int cellWidth;
};
// Indexed like qualityButtons: 0 is the cache-mode button and 1 to 3 the qualities, which is why
// ShowQualityPictures loops from 1.
constexpr QualityArt kQualityArt[4] = {
    {"mode_bandwidth", 136}, {"quality_standard", 80}, {"quality_high", 80}, {"quality_super", 80}};

// A quality button in use shows its pressed look as its normal and hover
// looks, so it reads as held down.
toolkit::ButtonImages Highlighted(const toolkit::ButtonImages& plain) {
    // Starting from a copy keeps the pressed look and every other look; only normal and hover
    // change.
    toolkit::ButtonImages lit = plain;
    lit.normal = plain.pressed;
    lit.hover = plain.pressed;
    return lit;
}

}  // namespace

long long SeekBackTarget(long long positionSeconds) {
    // Example: at 25 s the target is 8 s; at 20 s or less there is no seek, so a back seek never
    // lands before 4 s.
    return positionSeconds > 20 ? positionSeconds - 17 : -1;
}

long long SeekForwardTarget(long long positionSeconds, long long lengthSeconds) {
    // Example: at 50 s of a 100 s film the target is 80 s; from 80 s on (the length minus 20)
    // there is no seek.
    return positionSeconds < lengthSeconds - 20 ? positionSeconds + 30 : -1;
}

long long SeekByTarget(long long positionSeconds, long long lengthSeconds, long long step) {
    const long long to = positionSeconds + step;
    // A step past the start lands on 0, but at position 0 there is nothing to do. Example: at 300
    // s a step of -600 gives 0; at 0 s it gives -1.
    if (to < 0) return positionSeconds > 0 ? 0 : -1;
    // Example: at 300 s of 600 s a step of +600 reaches 900, past the end, so -1.
    return to < lengthSeconds ? to : -1;
}

int ProgressValue(long long positionSeconds, long long lengthSeconds) {
    if (lengthSeconds == 0) return 0;
    // Per mille of the length: 90 s of 3600 s gives 25. The zero check above keeps this from
    // dividing by zero.
    return static_cast<int>(static_cast<double>(positionSeconds) / static_cast<double>(lengthSeconds) * 1000);
}

PlayBar::~PlayBar() {
    // Each child control is destroyed here; the panel is not in this list.
    for (toolkit::Control* c : std::initializer_list<toolkit::Control*>{
             &progressBar, &volumeBar, &playPauseButton, &stopButton, &listButton, &fullScreenButton, &volumeButton,
             &timeLabel})
        c->Destroy();
    for (auto& b : qualityButtons) b.Destroy();
}

bool PlayBar::Build(platform::Window& main, const MainLayout& layout, int windowWidth) {
    toolkit::AttachOptions look = HostPanel::PlainLook();
    // The panel's background comes from the embedded picture, copied into the attach options'
    // image bytes.
    auto back = EmbeddedPicture("play_bar_back");
    look.image = ByteArray(back.begin(), back.end());
    // On failure nothing else is made, and a later Place returns at once because the panel is not
    // created.
    if (!panel.Create(main, layout.playBarPanel, look)) return false;
    toolkit::WindowPort* port = panel.port();
    const int W = windowWidth;
    const int B = layout.playBarPanel.width;

    // The bar runs 0 to 1000, the per-mille scale of ProgressValue, and shows 50 until the first
    // tick sets it.
    progressBar.CreateProgress(port, 100, 22, B - 4, 7,
                               {.position = 50, .minimum = 0, .maximum = 1000, .vertical = false,
                                .bar_colour1 = kAccentBlue, .bar_colour2 = kAccentBlue, .background = kDarkGrey});
    progressBar.SetEventHandler(platform::WM_LBUTTONDOWN, [this] { OnProgressPressed(); });

    playPauseButton.CreateButton(port, 5, 2, 60, 60, u"");
    playPauseButton.SetImages(ButtonPictures("play", 54));
    playPauseButton.TipText(Utf8ToU16("播放/暂停"), true);
    playPauseButton.SetEventHandler(platform::WM_LBUTTONDOWN, [this] { OnPlayPausePressed(); });
    stopButton.CreateButton(port, 57, 15, 35, 35, u"");
    stopButton.SetImages(ButtonPictures("stop", 38));
    stopButton.TipText(Utf8ToU16("停止播放"), true);
    stopButton.SetEventHandler(platform::WM_LBUTTONDOWN, [this] { OnStopPressed(); });
    // The right-hand buttons start from the window's width rather than the panel's; Place moves
    // them to the layout right after.
    listButton.CreateButton(port, W - 30, 20, 35, 35, u"");
    listButton.SetImages(ButtonPictures("list", 27));
    listButton.TipText(Utf8ToU16("列表"), true);
    fullScreenButton.CreateButton(port, W - 60, 20, 35, 35, u"");
    fullScreenButton.SetImages(ButtonPictures("fullscreen", 27));
    fullScreenButton.TipText(Utf8ToU16("全屏"), true);
    volumeButton.CreateButton(port, W - 190, 20, 35, 35, u"");
    volumeButton.SetImages(ButtonPictures("speaker", 23));
    volumeButton.TipText(Utf8ToU16("音量"), true);
    volumeButton.SetEventHandler(platform::WM_LBUTTONDOWN, [this] { OnMutePressed(); });

    // The volume bar runs 0 to 100, the same range SteppedVolume clamps to and SetPlayerVolume is
    // given.
    volumeBar.CreateProgress(port, W - 165, 30, 100, 7,
                             {.position = 50, .minimum = 0, .maximum = 100, .vertical = false,
                              .bar_colour1 = kAccentBlue, .bar_colour2 = kAccentBlue, .background = kDarkGrey});
    volumeBar.SetEventHandler(platform::WM_LBUTTONDOWN, [this] { OnVolumePressed(); });

    timeLabel.CreateLabel(port, 95, 21, 256, 100, Utf8ToU16(kIdleTimeText),
                          {.text_colour = kWhite, .multi_line = true, .font_face = Gbk("微软雅黑"),
                           .font_size = 18.0f});
    // The player's keys in short, where the eye rests while a film plays.
    timeLabel.TipText(Utf8ToU16(PlayerKeyTableText()), true);

    // The quality group; the last quality starts disabled until an answer
    // offers it.
    const char* tips[4] = {"停止播放", "标清播放", "高清播放", "超清播放"};
    for (int i = 0; i < 4; ++i) {
        const Rect& r = layout.qualityButtons[static_cast<std::size_t>(i)];
        qualityButtons[i].CreateButton(port, r.x, r.y, r.width, r.height, u"");
        qualityButtons[i].SetImages(ButtonPictures(kQualityArt[i].name, kQualityArt[i].cellWidth));
        qualityButtons[i].TipText(Utf8ToU16(tips[i]), true);
    }
    // Index 3 is the super-definition button; SetQualityButtonDisabled(4, false) enables it again.
    qualityButtons[3].Disabled(true);
    // Place moves every control but the time label to the layout's rectangles, so the coordinates
    // given at creation above stand only for the label.
    Place(layout);
    return true;
}

void PlayBar::Bind(AppState& state, Player& player, platform::Window& mainWindow) {
    state_ = &state;
    player_ = &player;
    main_ = &mainWindow;
}

void PlayBar::Place(const MainLayout& layout) {
    if (!panel.created()) return;
    panel.window().SetBounds(layout.playBarPanel);
    MoveTo(playPauseButton, layout.playPauseButton);
    MoveTo(stopButton, layout.stopButton);
    MoveTo(progressBar, layout.progressBar);
    MoveTo(volumeBar, layout.volumeBar);
    MoveTo(listButton, layout.listButton);
    MoveTo(fullScreenButton, layout.fullScreenButton);
    MoveTo(volumeButton, layout.volumeButton);
    for (int i = 0; i < 4; ++i) MoveTo(qualityButtons[i], layout.qualityButtons[static_cast<std::size_t>(i)]);
}

void PlayBar::ShowPlayPictures(bool pause) {
    playPauseButton.SetImages(ButtonPictures(pause ? "pause" : "play", 54));
}

void PlayBar::OnPlaybackTick() {
    // Until Bind has run there is no state to show.
    if (!state_) return;
    PlayerState& s = state_->player;
    PlayBarState& bar = state_->playBar;
    bool changed = false;
    if (s.playState != kStopped) {
        // While the cache is starved nothing is asked of the player, but the bar and label below
        // still show the last known values.
        if (s.playState != kCacheStarved) {
            // The length is asked for until an answer fills lengthText; a paused film still gets
            // that request but not the position one, since its position does not move.
            if (s.lengthText.empty()) player_->SendPlayerCommand(kTimeLengthCommand);
            if (s.playState != kPaused) {
                player_->SendPlayerCommand(kTimePosCommand);
                // The picture is swapped only when the flag changes, so a playing film does not
                // load it again at every tick.
                if (!bar.pauseIconShown) {
                    ShowPlayPictures(true);
                    changed = true;
                }
                bar.pauseIconShown = true;
            }
        }
        const int value = ProgressValue(s.positionSeconds, s.lengthSeconds);
        if (progressBar.Position() != value) {
            progressBar.Position(value);
            changed = true;
        }
        if (s.lengthText.empty()) {
            changed |= ShowTime(Utf8ToU16(kIdleTimeText));
        } else {
            changed |= ShowTime(GbkToU16(s.positionText + "/" + s.lengthText));
            // Once a length is known, sourcePanelOpened is cleared.
            s.sourcePanelOpened = false;
        }
    } else {
        changed |= ShowTime(Utf8ToU16(kIdleTimeText));
        // Cleared so that the next start of playback swaps the picture to pause again.
        bar.pauseIconShown = false;
    }
    // An unset editBoxEditing counts as not editing.
    const bool editing = editBoxEditing && editBoxEditing();
    // A key press seeks at once; a tick right after it would seek a second
    // time for the same press.
    const bool justSeeked = std::chrono::steady_clock::now() - lastKeySeek_ < std::chrono::milliseconds(450);
    // Arrow seeks repeat only while playing or paused; a starved or stopped player is left alone.
    if ((s.playState == kPlaying || s.playState == kPaused) && !editing && !justSeeked) {
        // The keys act whichever window has the focus, and a held key seeks
        // again at every tick.
        if (platform::GetAsyncKeyState(platform::VK_LEFT) != 0) SeekBack();
        if (platform::GetAsyncKeyState(platform::VK_RIGHT) != 0) SeekForward();
    }
    // The bar is composed again and shown whole after a tick that changed
    // it. After one that changed nothing, most ticks while a film plays
    // (the time moves every other tick) and every tick while paused or
    // stopped, it would show the very same pixels again: a put of the whole
    // bar to the X server twice a second for nothing.
    if (!changed) return;
    // The progress bar is invalidated before the compositor presents, so its new value is drawn
    // into the frame shown.
    progressBar.Invalidate();
    panel.host().compositor().Present();
}

bool PlayBar::ShowTime(const std::u16string& text) {
    // The label lays its text out again at every set: an unchanged time,
    // most ticks while paused or stopped, is left alone.
    if (timeLabel.Caption() == text) return false;
    timeLabel.Caption(text);
    return true;
}

void PlayBar::SeekBack() {
    long long to = SeekBackTarget(state_->player.positionSeconds);
    // Seeks by key or by step all pass 2 here; only the progress bar's click passes 1.
    if (to >= 0) player_->SeekPlayer(to, 2);
}

void PlayBar::SeekForward() {
    long long to = SeekForwardTarget(state_->player.positionSeconds, state_->player.lengthSeconds);
    if (to >= 0) player_->SeekPlayer(to, 2);
}

void PlayBar::SeekBackByKey() {
    // The press time is stored before seeking, so the tick's repeat waits its 450 ms from this
    // seek.
    if (!state_ || (state_->player.playState != kPlaying && state_->player.playState != kPaused)) return;
    lastKeySeek_ = std::chrono::steady_clock::now();
    SeekBack();
}

void PlayBar::SeekForwardByKey() {
    if (!state_ || (state_->player.playState != kPlaying && state_->player.playState != kPaused)) return;
    lastKeySeek_ = std::chrono::steady_clock::now();
    SeekForward();
}

void PlayBar::SeekBy(long long step) {
    // Unlike the arrow keys, a step seek also runs while the cache is starved; only a stopped
    // player is refused.
    if (!state_ || state_->player.playState == kStopped) return;
    const long long to = SeekByTarget(state_->player.positionSeconds, state_->player.lengthSeconds, step);
    if (to >= 0) player_->SeekPlayer(to, 2);
}

void PlayBar::StepVolume(int step) {
    if (!player_) return;
    // Example: at 98 a step of +5 gives 100; at 100 it gives 100 again, and the method returns
    // without drawing.
    const int volume = SteppedVolume(volumeBar.Position(), step);
    if (volume == volumeBar.Position()) return;
    volumeBar.Position(volume);
    volumeBar.Invalidate();
    // Presented at once, because the tick presents only after changes of its own, and a volume
    // change is not one of them.
    panel.host().compositor().Present();
    // Muted, the bar keeps the volume the unmute brings back.
    if (!state_->playBar.muted) player_->SetPlayerVolume(volume);
}

double PlayBar::PressedFraction(toolkit::ProgressBar& bar) const {
    const int width = bar.Width();
    // A bar of zero width or an unbound window gives 0.
    if (width <= 0 || !main_) return 0;
    const int pointerX = platform::CursorScreenPosition().x;
    // Example: pointer at 500, window left at 100, bar left at 100, width 800: (500 - 100 - 100) /
    // 800 = 0.375.
    return static_cast<double>(pointerX - main_->ScreenRect().x - bar.Left()) / width;
}

void PlayBar::OnProgressPressed() {
    if (!player_) return;
    progressBar.Position(static_cast<int>(PressedFraction(progressBar) * 1000));
    // Continuing that example, the bar shows 375, and 375 / 10 = 37 is sent along with 1.
    player_->SeekPlayer(progressBar.Position() / 10, 1);
}

void PlayBar::OnVolumePressed() {
    if (!player_) return;
    // The same fraction as the progress bar, scaled to the volume bar's 0 to 100.
    volumeBar.Position(static_cast<int>(PressedFraction(volumeBar) * 100));
    player_->SetPlayerVolume(volumeBar.Position());
}

void PlayBar::OnPlayPausePressed() {
    if (!player_) return;
    PlayBarState& bar = state_->playBar;
    // The flag flips before the player answers, so the picture changes at the press; the next tick
    // sets it back to shown while the state is playing.
    bar.pauseIconShown = !bar.pauseIconShown;
    ShowPlayPictures(bar.pauseIconShown);
    player_->TogglePause();
}

void PlayBar::OnStopPressed() {
    if (player_) player_->StopPlayback();
}

void PlayBar::OnMutePressed() {
    if (!player_) return;
    PlayBarState& bar = state_->playBar;
    // Muting sends 0 but leaves the volume bar's position alone, and unmuting sends that position
    // back.
    if (bar.muted) {
        bar.muted = false;
        volumeButton.SetImages(ButtonPictures("speaker", 23));
        player_->SetPlayerVolume(volumeBar.Position());
    } else {
        bar.muted = true;
        volumeButton.SetImages(ButtonPictures("muted", 23));
        player_->SetPlayerVolume(0);
    }
}

void PlayBar::ShowQualityPictures(int quality) {
    // Buttons 1 to 3 get their plain pictures again at each call, so only the one equal to
    // `quality` looks held; any other value, such as 0, leaves all three plain.
    for (int q = 1; q <= 3; ++q) {
        toolkit::ButtonImages plain = ButtonPictures(kQualityArt[q].name, kQualityArt[q].cellWidth);
        qualityButtons[q].SetImages(q == quality ? Highlighted(plain) : plain);
    }
}

void PlayBar::ShowCacheModePictures(bool largeCache) {
    // Only button 0 changes; the cache mode picks between its two pictures.
    qualityButtons[0].SetImages(ButtonPictures(largeCache ? "mode_hardware" : "mode_bandwidth", 136));
}

void PlayBar::SetQualityButtonDisabled(int button, bool disabled) {
    // `button` is 1-based here: 1 is the cache-mode button and 4 super definition; values outside
    // 1 to 4 are ignored.
    if (button >= 1 && button <= 4) qualityButtons[button - 1].Disabled(disabled);
}

}  // namespace vidmora::app
