// The player's keys: which key does what in which focus state, held keys,
// shortcuts with Ctrl, and the volume and PgUp/PgDn arithmetic.
#include "app/player_keys.h"

#include <gtest/gtest.h>

#include "app/play_bar.h"
#include "platform/messages.h"

namespace vidmora::app {
namespace {

using enum PlayerKeyAction;

TEST(PlayerKeys, WhichKeyDoesWhatInWhichFocusState) {
    struct Case {
        int key;
        PlayerKeyAction action;  // no edit box editing
    } cases[] = {
        {platform::VK_SPACE, kPauseResume},
        {'F', kToggleFullScreen},
        {platform::VK_ESCAPE, kLeaveFullScreen},
        {'M', kMute},
        {platform::VK_UP, kVolumeUp},
        {platform::VK_DOWN, kVolumeDown},
        {platform::VK_LEFT, kSeekBack},
        {platform::VK_RIGHT, kSeekForward},
        {platform::VK_PRIOR, kSeekBackTenMinutes},
        {platform::VK_NEXT, kSeekForwardTenMinutes},
        {'N', kNextFile},
        {'S', kCycleSubtitles},
        {'A', kCycleAudioTracks},
        {platform::VK_RETURN, kNone},  // Enter still clicks the focused button
        {platform::VK_TAB, kNone},     // Tab still moves the focus
        {'B', kNone},
        {platform::VK_HOME, kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key 0x" << std::hex << c.key);
        EXPECT_EQ(PlayerKeyFor({.virtualKey = c.key}, KeyFocus::kElsewhere), c.action);
        // An edit box that is editing takes every key: letters and Space are
        // typed, the arrows move its caret.
        EXPECT_EQ(PlayerKeyFor({.virtualKey = c.key}, KeyFocus::kEditBoxEditing), kNone);
        // Ctrl with a key is a shortcut of something else.
        EXPECT_EQ(PlayerKeyFor({.virtualKey = c.key, .withModifier = true}, KeyFocus::kElsewhere), kNone);
    }
}

TEST(PlayerKeys, AHeldKeyRepeatsOnlyTheVolume) {
    // The play bar's tick seeks again while an arrow is held; a held Space
    // or F would flicker between two states.
    struct Case {
        int key;
        PlayerKeyAction action;
    } cases[] = {
        {platform::VK_UP, kVolumeUp},       {platform::VK_DOWN, kVolumeDown}, {platform::VK_LEFT, kNone},
        {platform::VK_RIGHT, kNone},        {platform::VK_SPACE, kNone},      {'F', kNone},
        {platform::VK_NEXT, kNone},         {'A', kNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlayerKeyFor({.virtualKey = c.key, .repeat = true}, KeyFocus::kElsewhere), c.action) << c.key;
}

TEST(PlayerKeys, VolumeStepsStayWithinTheBar) {
    struct Case {
        int volume, step, after;
    } cases[] = {{50, 5, 55}, {50, -5, 45}, {98, 5, 100}, {100, 5, 100}, {3, -5, 0}, {0, -5, 0}};
    for (const Case& c : cases) EXPECT_EQ(SteppedVolume(c.volume, c.step), c.after) << c.volume << c.step;
}

TEST(PlayerKeys, TenMinutesBackStopsAtTheStartAndForwardNeverPastTheEnd) {
    struct Case {
        long long position, length, step, to;
    } cases[] = {
        {900, 3600, -600, 300},  {300, 3600, -600, 0},   {0, 3600, -600, -1},  // already at the start
        {900, 3600, 600, 1500},  {3100, 3600, 600, -1},                        // past the end
        {10, 0, 600, -1},                                                      // length unknown
    };
    for (const Case& c : cases)
        EXPECT_EQ(SeekByTarget(c.position, c.length, c.step), c.to) << c.position << " " << c.step;
}

TEST(PlayerKeys, TheTooltipNamesEveryKey) {
    const std::string table = PlayerKeyTableText();
    for (const char* key : {"空格", "F", "双击", "Esc", "M", "↑", "↓", "滚轮", "←", "→", "PgUp", "PgDn", "N", "S", "A"})
        EXPECT_NE(table.find(key), std::string::npos) << key;
}

}  // namespace
}  // namespace vidmora::app
