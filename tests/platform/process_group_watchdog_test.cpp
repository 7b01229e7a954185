// The process-group watchdog: groups registered by a program end when that
// program dies by SIGKILL, and when it ends in order.
#include "platform/process_group_watchdog.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "tests/support/poll_until.h"

namespace vidmora::platform {
namespace {

using namespace std::chrono_literals;

bool GroupGone(pid_t group) { return ::kill(-group, 0) != 0; }

// A group of two sleeping processes (the leader and one it forked, as the
// player and its cache are), not tied to our life in any other way.
pid_t StartSleepingGroup() {
  SpawnOptions options;
  options.new_process_group = true;
  options.die_with_parent = false;
  auto leader = SpawnProcess({"/bin/sh", "-c", "sleep 300 & sleep 300"}, options);
  if (!leader) return -1;
  return leader->Release();
}

TEST(ProcessGroupWatchdogTest, AProgramKilledWithSigkillTakesItsGroupsAlong) {
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  // The stand-in program: registers a group, tells us its id, then waits to
  // be killed. Only fork, spawn and plain writes run in it.
  const pid_t program = ::fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    ::close(report[0]);
    ProcessGroupWatchdog watchdog;
    const pid_t group = watchdog.Running() ? StartSleepingGroup() : -1;
    if (group > 0) watchdog.Watch(group);
    [[maybe_unused]] ssize_t n = ::write(report[1], &group, sizeof group);
    ::pause();
    ::_exit(0);
  }
  ::close(report[1]);
  pid_t group = -1;
  ASSERT_EQ(::read(report[0], &group, sizeof group), static_cast<ssize_t>(sizeof group));
  ::close(report[0]);
  ASSERT_GT(group, 0);
  ASSERT_FALSE(GroupGone(group));

  ::kill(program, SIGKILL);
  ::waitpid(program, nullptr, 0);
  EXPECT_TRUE(testing::PollUntil([&] { return GroupGone(group); }, 10s)) << "the group outlived its program";
  ::kill(-group, SIGKILL);  // whatever happens above, nothing is left running
}

TEST(ProcessGroupWatchdogTest, AnOrderlyEndEndsWhatIsRegisteredAndSparesWhatIsForgotten) {
  const pid_t registered = StartSleepingGroup();
  const pid_t forgotten = StartSleepingGroup();
  ASSERT_GT(registered, 0);
  ASSERT_GT(forgotten, 0);
  {
    ProcessGroupWatchdog watchdog;
    ASSERT_TRUE(watchdog.Running());
    watchdog.Watch(registered);
    watchdog.Watch(forgotten);
    watchdog.Forget(forgotten);
  }
  // The leaders are our children: reaped here once they have ended.
  int status = 0;
  ASSERT_EQ(::waitpid(registered, &status, 0), registered);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_TRUE(testing::PollUntil([&] { return GroupGone(registered); }, 10s));
  EXPECT_FALSE(GroupGone(forgotten));
  ::kill(-forgotten, SIGKILL);
  ::waitpid(forgotten, nullptr, 0);
}

}  // namespace
}  // namespace vidmora::platform
