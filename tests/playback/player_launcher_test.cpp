// The player launcher with real child processes: starts and ends happen off
// the caller's thread, in the order they were asked for. A child that has
// ended has closed its end of the output pipe, so reading that pipe to its
// end shows that every child started there has ended.
#include "playback/player_launcher.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

namespace vidmora {
namespace {

using namespace std::chrono_literals;

// An output pipe whose write end only the launched children hold.
struct Output {
    platform::Pipe pipe = *platform::Pipe::Create();

    UniqueFd WriteEnd() { return UniqueFd(::dup(pipe.write.get())); }
    void CloseOurWriteEnd() { pipe.write.reset(); }
    // Everything printed until every child has closed the pipe; nullopt when
    // some child still holds it after the time-out.
    std::optional<std::string> ReadToEnd(std::chrono::milliseconds timeout = 5s) {
        std::string all;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{pipe.read.get(), POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) != 1) return std::nullopt;
            char buffer[256];
            const ssize_t n = ::read(pipe.read.get(), buffer, sizeof buffer);
            if (n <= 0) return all;
            all.append(buffer, static_cast<std::size_t>(n));
        }
    }
};

UniqueFd NoInput() {
    auto pipe = platform::Pipe::Create();
    return std::move(pipe->read);  // its write end is closed: input ends at once
}

// A stand-in for the player that lives until it is killed.
std::vector<std::string> Sleeper(const std::string& name) {
    return {"/bin/sh", "-c", "echo " + name + "; exec sleep 30"};
}

TEST(PlayerLauncher, AKillRightAfterALaunchEndsThePlayerWhoseStartWasOnItsWay) {
    Output output;
    PlayerLauncher launcher;
    launcher.Launch(Sleeper("first"), NoInput(), output.WriteEnd());
    launcher.Kill();  // before the start can have finished
    output.CloseOurWriteEnd();
    const auto printed = output.ReadToEnd();
    ASSERT_TRUE(printed) << "the player still runs after Kill";
    EXPECT_EQ(launcher.Pid(), 0);
}

TEST(PlayerLauncher, ANewLaunchEndsThePreviousPlayer) {
    Output output;
    PlayerLauncher launcher;
    launcher.Launch(Sleeper("first"), NoInput(), output.WriteEnd());
    // Once the first player runs (it has printed), a second one that ends by
    // itself: the pipe ends only if the first was ended too.
    char line[6] = {};
    ASSERT_EQ(::read(output.pipe.read.get(), line, sizeof line), 6);
    ASSERT_EQ(std::string(line, 6), "first\n");
    launcher.Launch({"/bin/sh", "-c", "echo second"}, NoInput(), output.WriteEnd());
    output.CloseOurWriteEnd();
    EXPECT_EQ(output.ReadToEnd(), "second\n") << "the first player still runs";
}

TEST(PlayerLauncher, AKillAlsoEndsTheProcessesThePlayerStarted) {
    // As the player's stream cache is: a child of the player's own, which
    // holds the output pipe too.
    Output output;
    PlayerLauncher launcher;
    launcher.Launch({"/bin/sh", "-c", "sleep 30 & echo forked; wait"}, NoInput(), output.WriteEnd());
    char line[7] = {};
    ASSERT_EQ(::read(output.pipe.read.get(), line, sizeof line), 7);
    launcher.Kill();
    output.CloseOurWriteEnd();
    EXPECT_TRUE(output.ReadToEnd()) << "the player's child still runs";
}

TEST(PlayerLauncher, TheLauncherEndsItsPlayerWhenItGoes) {
    Output output;
    {
        PlayerLauncher launcher;
        launcher.Launch(Sleeper("only"), NoInput(), output.WriteEnd());
    }
    output.CloseOurWriteEnd();
    EXPECT_TRUE(output.ReadToEnd()) << "the player outlived its launcher";
}

TEST(PlayerLauncher, ManyLaunchesAndKillsInARowLeaveNoPlayer) {
    // Requests pile up faster than the launcher can start programs; each
    // Kill still ends the player of the Launch before it. (That the caller
    // does not wait for the starts is measured by the UI-stall benchmark,
    // not timed here.)
    Output output;
    PlayerLauncher launcher;
    for (int i = 0; i < 20; ++i) {
        launcher.Launch(Sleeper("p" + std::to_string(i)), NoInput(), output.WriteEnd());
        launcher.Kill();
    }
    output.CloseOurWriteEnd();
    EXPECT_TRUE(output.ReadToEnd(10s));
    EXPECT_EQ(launcher.Pid(), 0);
}

TEST(PlayerLauncher, AProgramThatCannotStartLeavesNoPlayer) {
    Output output;
    PlayerLauncher launcher;
    launcher.Launch({"/nonexistent/player"}, NoInput(), output.WriteEnd());
    output.CloseOurWriteEnd();
    EXPECT_EQ(output.ReadToEnd(), "");
    EXPECT_EQ(launcher.Pid(), 0);
}

}  // namespace
}  // namespace vidmora
