#include "updater/update_status.h"

#include <gtest/gtest.h>

namespace vidmora::updater {
namespace {

TEST(UpdateStatus, KilobytesKeepTwoDecimalsAtMost) {
    struct Case {
        std::int64_t bytes;
        const char* text;
    };
    const Case cases[] = {
        {2048000, "2000KB"},   // a whole number shows no decimals
        {1536, "1.5KB"},       // a trailing zero is dropped
        {1000, "0.98KB"},      // 0.9765... rounds up
        {0, "0KB"},
        {1023, "1KB"},         // 0.999 rounds to a whole kilobyte
        {10, "0.01KB"},
    };
    for (const Case& c : cases) EXPECT_EQ(SizeText(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(SpeedText(51200), "50kb/秒");
}

TEST(UpdateStatus, PercentIsTruncatedAndBounded) {
    EXPECT_EQ(ProgressPercent(1024000, 2048000), 50);
    EXPECT_EQ(PercentText(ProgressPercent(1024000, 2048000)), "50%");
    EXPECT_EQ(ProgressPercent(2047999, 2048000), 99);  // never 100 before the end
    EXPECT_EQ(ProgressPercent(2048000, 2048000), 100);
    EXPECT_EQ(ProgressPercent(500, 0), 0);              // size not known yet
    EXPECT_EQ(ProgressPercent(3000, 2000), 100);        // a server that sends more
}

}  // namespace
}  // namespace vidmora::updater
