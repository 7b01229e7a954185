// The play bar's arithmetic: where the arrow keys seek, and the progress
// bar's value for a position.
#include <gtest/gtest.h>

#include "app/play_bar.h"

namespace vidmora::app {
namespace {

TEST(PlayBarRules, TheArrowKeysSeekOnlyWithRoomLeft) {
    struct Case {
        long long position, length, back, forward;
    } cases[] = {
        {15, 100, -1, 45},   // not past 20 s: no seek back
        {20, 100, -1, 50},
        {25, 100, 8, 55},    // back 17 s
        {79, 100, 62, 109},  // forward 30 s while more than 20 s are left
        {80, 100, 63, -1},
        {0, 0, -1, -1},      // length unknown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "position " << c.position << " of " << c.length);
        EXPECT_EQ(SeekBackTarget(c.position), c.back);
        EXPECT_EQ(SeekForwardTarget(c.position, c.length), c.forward);
    }
}

TEST(PlayBarRules, TheProgressBarShowsPerMilleTruncatedAndZeroWithoutALength) {
    EXPECT_EQ(ProgressValue(0, 0), 0);
    EXPECT_EQ(ProgressValue(7, 0), 0);
    EXPECT_EQ(ProgressValue(1, 3), 333);
    EXPECT_EQ(ProgressValue(2, 3), 666);
    EXPECT_EQ(ProgressValue(20, 20), 1000);
}

}  // namespace
}  // namespace vidmora::app
