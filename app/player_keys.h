// The keys of the player, beside the play bar's buttons: which key does what
// in which focus state, and the key table the README and the play bar's
// tooltip show. The main window asks PlayerKeyFor at every key press that
// reaches it or one of its panels and does the answer.
//
// Thread contract: stateless; safe from any thread.
#pragma once

#include <string>

namespace vidmora::app {

enum class PlayerKeyAction {
    kNone,  // the key goes on to the control that has the focus
    kPauseResume,
    kToggleFullScreen,
    kLeaveFullScreen,
    kMute,
    kVolumeUp,
    kVolumeDown,
    kSeekBack,     // -17 s
    kSeekForward,  // +30 s
    kSeekBackTenMinutes,
    kSeekForwardTenMinutes,
    kNextFile,
    kCycleSubtitles,
    kCycleAudioTracks,
};

// An edit box with the focus takes every key (the arrows move its caret,
// Space and letters are typed); anywhere else the player's keys act.
enum class KeyFocus { kEditBoxEditing, kElsewhere };

struct PlayerKeyPress {
    int virtualKey = 0;
    bool repeat = false;        // the key is held and the press repeats
    bool withModifier = false;  // Ctrl or Alt held: a shortcut of something else
};

PlayerKeyAction PlayerKeyFor(const PlayerKeyPress& press, KeyFocus focus);

// The volume bar's steps for the keys and the wheel.
inline constexpr int kVolumeStep = 5;
// Where a volume step leads: within 0 to 100.
int SteppedVolume(int volume, int step);

// The key table in short, one key a line, as the play bar's tooltip shows it
// (UTF-8).
std::string PlayerKeyTableText();

}  // namespace vidmora::app
