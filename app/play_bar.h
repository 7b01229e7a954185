// The play bar under the video: play/pause, stop, the progress and volume
// bars, mute, the time label, the list and full-screen buttons, and the
// quality group (the cache-mode button and the three qualities). Its timer
// tick asks the player for its position and length and shows what the
// output reader keeps; its buttons and bars send the player's commands.
//
// Thread contract: UI thread only.
#pragma once

#include <chrono>
#include <functional>

#include "app/app_state.h"
#include "app/host_panel.h"
#include "app/main_layout.h"
#include "playback/player.h"
#include "toolkit/controls/image_button.h"
#include "toolkit/controls/progress_bar.h"
#include "toolkit/controls/text_label.h"

namespace vidmora::app {

// The time label's text while nothing plays.
inline constexpr const char* kIdleTimeText = "00:00:00/00:00:00";

// Where the arrow keys seek to, or nothing (-1): back 17 s once past 20 s,
// forward 30 s while more than 20 s are left.
long long SeekBackTarget(long long positionSeconds);
long long SeekForwardTarget(long long positionSeconds, long long lengthSeconds);
// The progress bar's value for a position: per mille of the length, 0
// while the length is unknown.
int ProgressValue(long long positionSeconds, long long lengthSeconds);
// Where PgUp/PgDn seek to, or nothing (-1): `step` seconds from the position,
// not before the start, and nothing past the end (the player would end the
// film there).
long long SeekByTarget(long long positionSeconds, long long lengthSeconds, long long step);

class PlayBar {
public:
    static constexpr int kHeight = 60;

    ~PlayBar();
    bool Build(platform::Window& main, const MainLayout& layout, int windowWidth);
    // `mainWindow` gives the left edge for the bars' pressed point.
    void Bind(AppState& state, Player& player, platform::Window& mainWindow);
    void Place(const MainLayout& layout);

    // Every 500 ms.
    void OnPlaybackTick();
    void OnProgressPressed();
    void OnVolumePressed();
    void OnPlayPausePressed();
    void OnStopPressed();
    void OnMutePressed();
    void SeekBack();
    void SeekForward();
    // The keys: a seek by key press (the held key seeks again at the tick,
    // not before it has had its half second), a seek by `step` seconds and
    // the volume bar moved by `step` (the player follows unless muted).
    void SeekBackByKey();
    void SeekForwardByKey();
    void SeekBy(long long step);
    void StepVolume(int step);
    // True while an edit box has the keys: the arrow keys then move its
    // caret and the tick seeks nothing.
    std::function<bool()> editBoxEditing;

    // The quality group's looks, for the play session's seams.
    void ShowQualityPictures(int quality);
    void ShowCacheModePictures(bool largeCache);
    void SetQualityButtonDisabled(int button, bool disabled);

    HostPanel panel;
    toolkit::ProgressBar progressBar;
    toolkit::ProgressBar volumeBar;
    toolkit::ImageButton playPauseButton;
    toolkit::ImageButton stopButton;
    toolkit::ImageButton listButton;
    toolkit::ImageButton fullScreenButton;
    toolkit::ImageButton volumeButton;
    toolkit::TextLabel timeLabel;
    // The cache-mode button, then standard, high and super definition.
    toolkit::ImageButton qualityButtons[4];

private:
    // (pointer's screen x - main window's left - bar's left) / bar's width.
    double PressedFraction(toolkit::ProgressBar& bar) const;
    void ShowPlayPictures(bool pause);
    // Sets the time label's text; false when it showed that text already.
    bool ShowTime(const std::u16string& text);

    AppState* state_ = nullptr;
    Player* player_ = nullptr;
    platform::Window* main_ = nullptr;
    std::chrono::steady_clock::time_point lastKeySeek_{};
};

}  // namespace vidmora::app
