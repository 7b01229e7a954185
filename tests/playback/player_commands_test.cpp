/*
 * Checks the exact text of the seek and volume commands sent to the player, and the argument lists
 * and option texts built to launch it in both cache modes.
 */
#include "playback/player_commands.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vidmora {
namespace {

TEST(PlayerCommands, Texts) {
    // The size check pins the closing newline: "seek 95 2" is nine characters and the newline
    // makes ten; a negative value is written as given.
    EXPECT_EQ(SeekCommand(95, 2), "seek 95 2\n");
    EXPECT_EQ(SeekCommand(95, 2).size(), 10u);
    EXPECT_EQ(SeekCommand(-2, 2), "seek -2 2\n");
    EXPECT_EQ(VolumeCommand(40), "volume 40 1\n");
}

TEST(PlayerCommands, LaunchArgvForBothCacheModes) {
    // The address holds spaces and an option-like " -vo null", yet it stays one single last
    // argument after "--", so it adds no options.
    const std::vector<std::string> small =
        BuildPlayerArgv("/tmp/.1A.tmp", 0, 1234, "http://h/a b -vo null");
    const std::vector<std::string> expectedSmall = {
        "/tmp/.1A.tmp", "-noquiet", "-nofs", "-noautosub", "-nomouseinput", "-lavdopts", "threads=2",
        "-identify", "-slave", "-vo", "xv,x11,", "-zoom", "-nokeepaspect", "-framedrop", "-autosync",
        "30", "-nodr", "-nodouble", "-monitorpixelaspect", "1", "-subfont-autoscale", "0",
        "-subfont-osd-scale", "20", "-subfont-text-scale", "20", "-volume", "50", "-cache", "500",
        "-prefer-ipv4", "-noslices", "-softvol", "-softvol-max", "200", "-osdlevel", "0", "-nolirc",
        "-input", "nodefault-bindings:conf=/dev/null", "-wid", "1234", "-utf8", "-font", "WenQuanYi Micro Hei", "--",
        "http://h/a b -vo null"};
    EXPECT_EQ(small, expectedSmall);

    std::vector<std::string> large = BuildPlayerArgv("/tmp/.1A.tmp", 1, 1234, "x");
    auto at = std::find(large.begin(), large.end(), "-bandwidth");
    ASSERT_NE(at, large.end());
    EXPECT_EQ(std::vector<std::string>(at, at + 7),
              (std::vector<std::string>{"-bandwidth", "500000", "-cache", "40960", "-cache-min", "1",
                                        "-prefer-ipv4"}));
    // In mode 1 the six items from "-bandwidth" through "-cache-min 1" take the place of the two
    // items of "-cache 500", which makes the list four longer.
    EXPECT_EQ(large.size(), small.size() + 4);
    EXPECT_EQ(std::vector<std::string>(large.end() - 7, large.end()),
              (std::vector<std::string>{"-wid", "1234", "-utf8", "-font", "WenQuanYi Micro Hei", "--", "x"}));
}

TEST(PlayerCommands, OptionTextsBeginWithASpaceAndEndWithWid) {
    // Each text begins with a space and ends with "-wid ", so the window id can follow it
    // directly.
    for (int mode : {0, 1}) {
        const Text t = PlayerOptionText(mode);
        EXPECT_EQ(t.front(), ' ');
        EXPECT_TRUE(t.ends_with("-wid "));
        EXPECT_EQ(t.find("-priority"), Text::npos);
        EXPECT_EQ(t.find("direct3d"), Text::npos);
    }
}

}  // namespace
}  // namespace vidmora
