// Superseding workers: only the latest job's results reach the UI thread, and
// the UI thread never waits for a job unless it asks to.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/event_loop.h"
#include "platform/worker.h"
#include "tests/support/poll_until.h"

namespace vidmora::platform {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;
using ::testing::ElementsAre;

// Holds a job until the test lets it go, so that no step depends on timing.
struct Gate {
  std::atomic<bool> open{false};
  void Pass() const {
    while (!open) std::this_thread::sleep_for(milliseconds(1));
  }
};

TEST(WorkerTest, OnlyTheLatestJobsResultsAreApplied) {
  EventLoop loop;
  SupersedingWorker worker;
  std::vector<int> applied;
  // The first job holds on until asked to stop, then still tries to post.
  worker.Start([&](std::stop_token stop, Lifetime::Weak job) {
    while (!stop.stop_requested()) std::this_thread::sleep_for(milliseconds(1));
    PostToUi(job, [&] { applied.push_back(1); });
  });
  worker.Start([&](std::stop_token, Lifetime::Weak job) { PostToUi(job, [&] { applied.push_back(2); }); });
  worker.Wait();
  loop.ProcessPending();
  EXPECT_THAT(applied, ElementsAre(2));
}

TEST(WorkerTest, AResultPostedJustBeforeBeingSupersededIsDroppedOnTheUiThread) {
  EventLoop loop;
  SupersedingWorker worker;
  std::vector<int> applied;
  std::atomic<bool> posted{false};
  worker.Start([&](std::stop_token, Lifetime::Weak job) {
    PostToUi(job, [&] { applied.push_back(1); });
    posted = true;
  });
  ASSERT_TRUE(vidmora::testing::PollUntil([&] { return posted.load(); }, milliseconds(5000)));
  worker.Stop();  // before the loop ran the posted result
  loop.ProcessPending();
  EXPECT_TRUE(applied.empty());
  EXPECT_TRUE(worker.WaitFor(milliseconds(2000)));
  EXPECT_EQ(worker.RunningThreads(), 0u);
}

TEST(WorkerTest, StartingAgainDoesNotWaitForAJobThatIgnoresItsStopToken) {
  EventLoop loop;
  SupersedingWorker worker;
  Gate gate;
  std::vector<int> applied;
  worker.Start([&](std::stop_token, Lifetime::Weak job) {
    gate.Pass();
    PostToUi(job, [&] { applied.push_back(1); });
  });
  const auto start = Clock::now();
  worker.Start([&](std::stop_token, Lifetime::Weak job) { PostToUi(job, [&] { applied.push_back(2); }); });
  EXPECT_LT(Clock::now() - start, milliseconds(1000));  // waiting would never end: the gate is shut
  EXPECT_FALSE(worker.WaitFor(milliseconds(50)));  // the first still holds on
  gate.open = true;
  EXPECT_TRUE(worker.WaitFor(milliseconds(2000)));
  loop.ProcessPending();
  EXPECT_THAT(applied, ElementsAre(2));
}

TEST(WorkerTest, DestroyingTheWorkerNeitherWaitsNorLetsALateResultThrough) {
  EventLoop loop;
  auto gate = std::make_shared<Gate>();
  auto ended = std::make_shared<std::atomic<bool>>(false);
  auto applied = std::make_shared<std::atomic<int>>(0);
  auto worker = std::make_unique<SupersedingWorker>();
  // The job owns what it uses: it outlives the worker.
  worker->Start([gate, ended, applied](std::stop_token, Lifetime::Weak job) {
    gate->Pass();
    PostToUi(job, [applied] { ++*applied; });
    *ended = true;
  });
  const auto start = Clock::now();
  worker.reset();
  EXPECT_LT(Clock::now() - start, milliseconds(1000));  // waiting would never end: the gate is shut
  gate->open = true;
  ASSERT_TRUE(loop.RunUntil([&] { return ended->load(); }, milliseconds(2000)));
  loop.ProcessPending();
  EXPECT_EQ(*applied, 0);
}

TEST(WorkerTest, WaitLetsTheCurrentJobFinishAndKeepsItsResult) {
  EventLoop loop;
  SupersedingWorker worker;
  std::vector<int> applied;
  worker.Start([&](std::stop_token stop, Lifetime::Weak job) {
    std::this_thread::sleep_for(milliseconds(30));
    if (!stop.stop_requested()) PostToUi(job, [&] { applied.push_back(7); });
  });
  worker.Wait();
  EXPECT_EQ(worker.RunningThreads(), 0u);
  EXPECT_TRUE(applied.empty());  // results run on the UI thread's next turn
  loop.ProcessPending();
  EXPECT_THAT(applied, ElementsAre(7));
}

TEST(WorkerTest, EveryStartAndStopEndsThePreviousJobsToken) {
  EventLoop loop;
  SupersedingWorker worker;
  Lifetime::Weak first, second;
  worker.Start([&](std::stop_token, Lifetime::Weak job) { first = job; });
  worker.Wait();
  EXPECT_TRUE(first.Alive());
  worker.Start([&](std::stop_token, Lifetime::Weak job) { second = job; });
  worker.Wait();
  EXPECT_FALSE(first.Alive());
  EXPECT_TRUE(second.Alive());
  worker.Stop();
  EXPECT_FALSE(second.Alive());
}

}  // namespace
}  // namespace vidmora::platform
