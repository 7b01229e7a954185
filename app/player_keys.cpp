#include "app/player_keys.h"

#include <algorithm>

#include "platform/messages.h"

namespace vidmora::app {

namespace {

// Letters arrive as their upper-case virtual-key codes.
constexpr int kKeyA = 'A';
constexpr int kKeyF = 'F';
constexpr int kKeyM = 'M';
constexpr int kKeyN = 'N';
constexpr int kKeyS = 'S';

}  // namespace

PlayerKeyAction PlayerKeyFor(const PlayerKeyPress& press, KeyFocus focus) {
    if (focus == KeyFocus::kEditBoxEditing || press.withModifier) return PlayerKeyAction::kNone;
    using enum PlayerKeyAction;
    // A held volume key keeps stepping; every other key acts once per press
    // (the play bar's tick seeks again while an arrow key is held).
    switch (press.virtualKey) {
    case platform::VK_UP: return kVolumeUp;
    case platform::VK_DOWN: return kVolumeDown;
    default: break;
    }
    if (press.repeat) return kNone;
    switch (press.virtualKey) {
    case platform::VK_SPACE: return kPauseResume;
    case kKeyF: return kToggleFullScreen;
    case platform::VK_ESCAPE: return kLeaveFullScreen;
    case kKeyM: return kMute;
    case platform::VK_LEFT: return kSeekBack;
    case platform::VK_RIGHT: return kSeekForward;
    case platform::VK_PRIOR: return kSeekBackTenMinutes;
    case platform::VK_NEXT: return kSeekForwardTenMinutes;
    case kKeyN: return kNextFile;
    case kKeyS: return kCycleSubtitles;
    case kKeyA: return kCycleAudioTracks;
    default: return kNone;
    }
}

int SteppedVolume(int volume, int step) { return std::clamp(volume + step, 0, 100); }

std::string PlayerKeyTableText() {
    return "空格  播放/暂停\n"
           "F / 双击画面  全屏\n"
           "Esc  退出全屏\n"
           "M  静音\n"
           "↑ / ↓ / 滚轮  音量 ±5\n"
           "← / →  后退 17 秒 / 前进 30 秒\n"
           "PgUp / PgDn  后退 / 前进 10 分钟\n"
           "N  播放列表的下一个文件\n"
           "S  切换字幕\n"
           "A  切换音轨";
}

}  // namespace vidmora::app
