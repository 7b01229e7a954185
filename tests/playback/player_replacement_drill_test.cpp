// Fault drill: twenty plays in a row, with stops, kills and replacements
// between them, as a user zapping through films does. Afterwards exactly one
// player (with its stream cache) runs, and none once the Player is gone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "base/broken_pipes.h"
#include "playback/player.h"
#include "tests/playback/video_window.h"
#include "tests/support/poll_until.h"
#include "tests/support/temp_dir.h"

namespace vidmora::drill_player_replacement {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The players of this drill: every process whose arguments name the drill's
// own copy of the clip, by process group. A player's stream cache runs in a
// process of its own, in the player's group.
std::map<pid_t, std::set<pid_t>> PlayersByGroup(const std::string& marker) {
    std::map<pid_t, std::set<pid_t>> groups;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary);
        std::string args((std::istreambuf_iterator<char>(cmdline)), {});
        if (args.find(marker) == std::string::npos || args.find("-slave") == std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const auto paren = line.rfind(')');
        if (paren == std::string::npos) continue;
        char state = 0;
        pid_t ppid = 0, pgrp = 0;
        if (std::sscanf(line.c_str() + paren + 1, " %c %d %d", &state, &ppid, &pgrp) != 3) continue;
        if (state == 'Z') continue;  // ended, only not reaped yet
        groups[pgrp].insert(static_cast<pid_t>(std::stoi(name)));
    }
    return groups;
}

TEST(PlayerReplacementDrill, TwentyPlaysLeaveExactlyOnePlayer) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    IgnoreBrokenPipes();
    std::string error;
    auto window = testing::VideoWindow::Open(&error);
    ASSERT_TRUE(window) << error;
    testing::TempDir folder("vidmora-replacement-drill");
    const std::string clip = folder.path() + "/drill-clip.mp4";
    fs::copy_file(VIDMORA_SOURCE_DIR "/tests/fixtures/clip-long.mp4", clip);

    PlayerState state;
    SourceState source;
    AppSeams seams;
    auto player = std::make_unique<Player>(state, source, seams, nullptr);
    player->PreparePlayer();

    for (int play = 0; play < 20; ++play) {
        state.largeCacheMode = play % 2;  // both option texts: each runs a cache
        player->LaunchPlayer(clip, window->Id());
        // Every other play is stopped by hand, every fifth killed, the rest
        // replaced by the next launch while they play.
        if (play % 2 == 1) player->StopPlayback();
        if (play % 5 == 4) player->KillPlayer();
        window->RunFor(play % 3 == 0 ? 400ms : 50ms);
    }
    player->LaunchPlayer(clip, window->Id());

    // The last one plays; every earlier one has gone, cache and all.
    std::map<pid_t, std::set<pid_t>> groups;
    ASSERT_TRUE(testing::PollUntil(
        [&] {
            window->RunFor(20ms);
            groups = PlayersByGroup(clip);
            return groups.size() == 1 && player->PlayerPid() > 0 && groups.count(player->PlayerPid()) == 1;
        },
        20s))
        << "player groups running: " << groups.size() << ", player processes: " << [&] {
               std::size_t n = 0;
               for (const auto& [group, members] : groups) n += members.size();
               return n;
           }();

    player.reset();
    EXPECT_TRUE(testing::PollUntil([&] { return PlayersByGroup(clip).empty(); }, 5s))
        << "players left after the Player went: " << PlayersByGroup(clip).size();
}

}  // namespace
}  // namespace vidmora::drill_player_replacement
