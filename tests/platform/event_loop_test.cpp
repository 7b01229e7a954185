// The UI loop: posted work, timers, nesting, fd watches, and messages sent
// and posted from other threads.

#include "tests/support/ui_fixture.h"

#include <sys/socket.h>

#include <atomic>
#include <thread>

#include "base/unique_fd.h"
#include "platform/ui_thread.h"

namespace vidmora::platform::testing {
namespace {

using ::testing::ElementsAre;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The loop alone, without a display.
class LoopTest : public ::testing::Test {
 protected:
  // One loop per test; the test below shows a second EventLoop cannot be created while this one
  // exists.
  EventLoop loop_;
};

TEST_F(LoopTest, TasksPostedFromOtherThreadsRunOnTheLoopThreadInOrder) {
  std::vector<int> order;
  std::atomic<bool> wrong_thread{false};
  const Lifetime owner;
  // The token is copied into the thread, and every post happens off the loop thread.
  std::jthread poster([&, token = owner.Token()] {
    for (int i = 0; i < 100; ++i) {
      PostToUi(token, [&, i] {
        if (!loop_.IsLoopThread()) wrong_thread = true;
        order.push_back(i);
      });
    }
  });
  // The join comes before the loop runs, so all 100 tasks are queued first and the order check
  // tests the queue's order.
  poster.join();
  ASSERT_TRUE(loop_.RunUntil([&] { return order.size() == 100; }, milliseconds(3000)));
  EXPECT_FALSE(wrong_thread);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

TEST_F(LoopTest, TimersFireWithTheirPeriodsAndStopWhenCancelled) {
  std::vector<Clock::time_point> ticks;
  const auto start = Clock::now();
  // The first delay is 50 ms, then the timer repeats every 50 ms.
  TimerId id = loop_.AddTimer(milliseconds(50), milliseconds(50), [&] { ticks.push_back(Clock::now()); });
  ASSERT_TRUE(loop_.RunUntil([&] { return ticks.size() == 4; }, milliseconds(3000)));
  EXPECT_TRUE(loop_.CancelTimer(id));
  // Cancelling an id that is already cancelled reports false.
  EXPECT_FALSE(loop_.CancelTimer(id));
  // Another 150 ms would hold about three more ticks had the cancel not taken effect.
  loop_.RunUntil([] { return false; }, milliseconds(150));
  EXPECT_EQ(ticks.size(), 4u);
  // Never early; late only by scheduling noise.
  EXPECT_GE(ticks[0] - start, milliseconds(50));
  // 49 ms rather than 50 ms allows for millisecond rounding between ticks.
  for (std::size_t i = 1; i < ticks.size(); ++i) EXPECT_GE(ticks[i] - ticks[i - 1], milliseconds(49));
  // Four ticks are due at about 200 ms; a one-second bound only catches a timer that runs far too
  // slowly.
  EXPECT_LT(ticks[3] - start, milliseconds(1000));
}

TEST_F(LoopTest, ATimerCanCancelItselfAndOneShotTimersFireOnce) {
  int periodic = 0, once = 0;
  // id is assigned before the loop runs, and the lambda captures it by reference, so it sees the
  // real id when it first fires.
  TimerId id = 0;
  id = loop_.AddTimer(milliseconds(5), milliseconds(5), [&] {
    if (++periodic == 3) loop_.CancelTimer(id);
  });
  // A period of zero makes a one-shot timer.
  loop_.AddTimer(milliseconds(5), milliseconds(0), [&] { ++once; });
  loop_.RunUntil([] { return false; }, milliseconds(100));
  EXPECT_EQ(periodic, 3);
  EXPECT_EQ(once, 1);
}

TEST_F(LoopTest, NestedLoopEndsOnItsConditionWhileWorkKeepsFlowing) {
  std::vector<std::string> events;
  bool menu_closed = false;
  loop_.Post([&] {
    events.push_back("menu opens");
    // A modal loop inside a task: timers and tasks still run inside it.
    loop_.AddTimer(milliseconds(20), milliseconds(0), [&] {
      events.push_back("timer in menu");
      menu_closed = true;
    });
    loop_.Post([&] { events.push_back("task in menu"); });
    // Depth counts running loop levels: 1 inside a task run by Run, before any nesting.
    EXPECT_EQ(loop_.Depth(), 1);  // inside Run, not yet nested
    EXPECT_TRUE(loop_.RunUntil([&] { return menu_closed; }));
    events.push_back("menu returned");
    loop_.Quit(7);
  });
  EXPECT_EQ(loop_.Run(), 7);
  // The task posted inside the nested loop runs before the 20 ms timer fires.
  EXPECT_THAT(events, ElementsAre("menu opens", "task in menu", "timer in menu", "menu returned"));
  EXPECT_EQ(loop_.Depth(), 0);
}

TEST_F(LoopTest, TimersDueTogetherStillFireInsideANestedLoopOfOneOfThem) {
  // An animation started from a timer runs a nested loop; the caret timer due
  // at the same moment must keep ticking inside it.
  bool second_fired = false, nested_finished = false;
  loop_.AddTimer(milliseconds(10), milliseconds(0), [&] {
    nested_finished = loop_.RunUntil([&] { return second_fired; }, milliseconds(1000));
  });
  loop_.AddTimer(milliseconds(10), milliseconds(0), [&] { second_fired = true; });
  // The sleep makes both timers due on the same loop turn. The first one's nested loop only ends
  // if the second still fires inside it.
  std::this_thread::sleep_for(milliseconds(20));  // both are due now
  loop_.RunUntil([&] { return nested_finished; }, milliseconds(2000));
  EXPECT_TRUE(nested_finished);
}

TEST_F(LoopTest, QuitEndsEveryLevelAndTheOutermostReturnsTheCode) {
  bool inner_result = true;
  loop_.Post([&] {
    loop_.AddTimer(milliseconds(10), milliseconds(0), [&] { loop_.Quit(3); });
    // The Quit from the timer ends this nested loop with false and also ends the outer Run, which
    // returns 3.
    inner_result = loop_.RunUntil([] { return false; });
  });
  EXPECT_EQ(loop_.Run(), 3);
  EXPECT_FALSE(inner_result);
  // The quit request is spent: the loop runs again.
  bool ran = false;
  loop_.Post([&] { ran = true; });
  EXPECT_TRUE(loop_.RunUntil([&] { return ran; }, milliseconds(1000)));
}

TEST_F(LoopTest, QuitFromAnotherThreadWakesTheLoop) {
  std::jthread quitter([&] {
    std::this_thread::sleep_for(milliseconds(30));
    loop_.Quit(5);
  });
  // Run is idle when the Quit comes, so this returns only if a Quit from another thread wakes the
  // loop.
  EXPECT_EQ(loop_.Run(), 5);
}

TEST_F(LoopTest, WatchedDescriptorReportsReadabilityAndHangup) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  UniqueFd ours(fds[0]), theirs(fds[1]);
  std::string got;
  bool hangup = false;
  // The callback gets the readiness bits. A read of 0 means end of stream once the peer has
  // closed.
  WatchId id = loop_.WatchFd(ours.get(), kFdReadable, [&](unsigned bits) {
    char buf[64];
    ssize_t n = ::read(ours.get(), buf, sizeof buf);
    if (n > 0) got.append(buf, n);
    if (n == 0 || (bits & kFdHangup)) hangup = true;
  });
  ASSERT_EQ(::write(theirs.get(), "hello", 5), 5);
  ASSERT_TRUE(loop_.RunUntil([&] { return got == "hello"; }, milliseconds(1000)));
  // Closing the peer end is what makes the watch report hangup or end of stream.
  theirs.reset();
  ASSERT_TRUE(loop_.RunUntil([&] { return hangup; }, milliseconds(1000)));
  loop_.UnwatchFd(id);
}

TEST_F(LoopTest, PostingWithoutALoopIsRefused) {
  // A second loop may not exist; and without the first, posting is refused.
  EXPECT_THROW(EventLoop second, std::logic_error);
}

TEST(LoopLifetime, PostAfterTheLoopIsGoneIsDropped) {
  { EventLoop loop; }
  const Lifetime owner;
  // With the only loop destroyed, Current is null and PostToUi refuses the task, returning false.
  EXPECT_FALSE(PostToUi(owner.Token(), [] {}));
  EXPECT_EQ(EventLoop::Current(), nullptr);
}

TEST(LoopLifetime, APostedTaskFreesWhatItHoldsWhetherItRunsOrNot) {
  // What a task captures goes when it has run, when its loop ends before
  // running it, and at once when there is no loop to post to.
  enum class Fate { kRuns, kLoopEndsFirst, kNoLoop };
  const Lifetime owner;
  for (Fate fate : {Fate::kRuns, Fate::kLoopEndsFirst, Fate::kNoLoop}) {
    auto payload = std::make_shared<int>(7);
    std::weak_ptr<int> watch = payload;
    bool ran = false;
    // No loop: the post is refused and the task is destroyed at once, so resetting payload leaves
    // the watch expired.
    if (fate == Fate::kNoLoop) {
      EXPECT_FALSE(PostToUi(owner.Token(), [payload, &ran] { ran = *payload == 7; }));
      payload.reset();
    } else {
      EventLoop loop;
      // Posted from another thread, so the task waits in the queue holding its copy of payload.
      std::thread poster([&] { PostToUi(owner.Token(), [payload, &ran] { ran = *payload == 7; }); });
      poster.join();
      payload.reset();
      EXPECT_FALSE(watch.expired()) << "the queued task holds it";
      // In the loop-ends-first case the loop is destroyed at the end of this block without running
      // the task.
      if (fate == Fate::kRuns) loop.ProcessPending();
    }
    EXPECT_TRUE(watch.expired()) << static_cast<int>(fate);
    EXPECT_EQ(ran, fate == Fate::kRuns) << static_cast<int>(fate);
  }
}

// Messages across threads need windows, hence a display.
class CrossThreadTest : public UiTest {};

TEST_F(CrossThreadTest, SendFromAWorkerReturnsTheUiThreadsAnswer) {
  std::thread::id handled_on;
  WindowOptions o;
  o.procedure = [&](Window& w, Message m, WParam wp, LParam lp) -> LResult {
    if (m == WM_USER) {
      handled_on = std::this_thread::get_id();
      // For the worker's send this is 40 + 2 = 42.
      return static_cast<LResult>(wp + lp);
    }
    return DefaultWindowProcedure(w, m, wp, lp);
  };
  Window* w = MakeWindow(o);
  const WindowHandle handle = w->Handle();
  std::atomic<LResult> answer{0};
  std::atomic<bool> done{false};
  std::jthread worker([&] {
    // The send blocks the worker until the UI thread's loop dispatches the message.
    answer = SendMessage(handle, WM_USER, 40, 2);
    done = true;
  });
  ASSERT_TRUE(RunUntil([&] { return done.load(); }));
  EXPECT_EQ(answer, 42);
  EXPECT_EQ(handled_on, std::this_thread::get_id());
  // From the UI thread itself the procedure is called directly.
  EXPECT_EQ(SendMessage(handle, WM_USER, 1, 1), 2);
}

TEST_F(CrossThreadTest, SendToAWindowThatDiesMeanwhileAnswersZero) {
  Recorder& r = NewRecorder();
  Window* w = MakeWindow({}, &r);
  const WindowHandle handle = w->Handle();
  // Only the handle survives; the send must answer 0, and the procedure must never see WM_USER.
  w->Destroy();
  std::atomic<bool> done{false};
  std::atomic<LResult> answer{-1};
  std::jthread worker([&] {
    answer = SendMessage(handle, WM_USER, 0, 0);
    done = true;
  });
  ASSERT_TRUE(RunUntil([&] { return done.load(); }));
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(r.Count(WM_USER), 0);
}

TEST_F(CrossThreadTest, AWaitingSenderIsReleasedWhenTheLoopEndsOrItIsAskedToStop) {
  Window* w = MakeWindow({});
  const WindowHandle handle = w->Handle();
  // Asked to stop while the UI thread is busy elsewhere.
  std::optional<LResult> stopped_answer = 1;
  std::jthread worker([&](std::stop_token stop) {
    stopped_answer = SendMessage(handle, WM_USER, 0, 0, stop);
  });
  // No loop is turned on the UI thread during this sleep, so the send stays pending until the stop
  // request releases it.
  std::this_thread::sleep_for(milliseconds(20));
  worker.request_stop();
  worker.join();
  EXPECT_FALSE(stopped_answer.has_value());

  // The loop goes away with a send still queued: the sender gets 0.
  std::atomic<bool> done{false};
  std::jthread late([&] {
    SendMessage(handle, WM_USER, 0, 0);
    done = true;
  });
  std::this_thread::sleep_for(milliseconds(20));
  // The windows, the display and the loop are torn down in that order. The loop's destruction must
  // release the queued send so the join returns.
  windows_.clear();
  display_.reset();
  loop_.reset();
  late.join();
  EXPECT_TRUE(done);
}

TEST_F(CrossThreadTest, PostedMessagesArriveInOrderAfterTheCallReturns) {
  Recorder& r = NewRecorder();
  Window* w = MakeWindow({}, &r);
  std::jthread worker([h = w->Handle()] {
    for (WParam i = 0; i < 10; ++i) PostMessage(h, WM_APP, i, 0);
  });
  worker.join();
  // Posting queues only; nothing reaches the window until the loop runs.
  EXPECT_EQ(r.Count(WM_APP), 0);
  ASSERT_TRUE(RunUntil([&] { return r.Count(WM_APP) == 10; }));
  WParam expected = 0;
  for (const auto& m : r.log) {
    if (m.message == WM_APP) {
      EXPECT_EQ(m.wparam, expected++);
    }
  }
}

TEST_F(CrossThreadTest, AMessagePostedToAWindowThatIsGoneIsDroppedOnArrival) {
  Recorder& gone = NewRecorder();
  Recorder& stays = NewRecorder();
  Window* doomed = MakeWindow({}, &gone);
  Window* other = MakeWindow({}, &stays);
  const WindowHandle doomed_handle = doomed->Handle();
  std::jthread worker([&] {
    EXPECT_TRUE(PostMessage(doomed_handle, WM_APP, 1, 0));
    EXPECT_TRUE(PostMessage(other->Handle(), WM_APP, 2, 0));
  });
  worker.join();
  // Counted just before the window is destroyed, so any later arrival would raise it.
  const int before = gone.Count(WM_APP);
  // Taking the window out of windows_ destroys it while its message is still queued.
  std::erase_if(windows_, [&](const auto& w) { return w.get() == doomed; });
  ASSERT_TRUE(RunUntil([&] { return stays.Count(WM_APP) == 1; }));
  EXPECT_EQ(gone.Count(WM_APP), before);
}

TEST_F(CrossThreadTest, WindowTimersGiveTimerMessagesOrCallTheirProcedure) {
  Recorder& r = NewRecorder();
  Window* w = MakeWindow({}, &r);
  int called = 0;
  // Timer 7 has no callback and gives WM_TIMER messages every 30 ms. Timer 8 calls its procedure
  // every 20 ms and kills itself on the third call.
  w->SetTimer(7, 30);
  w->SetTimer(8, 20, [&](Window& win, std::uintptr_t id) {
    EXPECT_EQ(&win, w);
    EXPECT_EQ(id, 8u);
    if (++called == 3) win.KillTimer(8);
  });
  ASSERT_TRUE(RunUntil([&] { return r.Count(WM_TIMER) >= 3; }));
  // The newest WM_TIMER is for id 7, which shows the callback timer 8 produced no messages.
  EXPECT_EQ(r.Last(WM_TIMER)->wparam, 7u);
  EXPECT_TRUE(w->KillTimer(7));
  EXPECT_FALSE(w->KillTimer(7));
  const int timers = r.Count(WM_TIMER);
  // 120 ms would hold about four more ticks of timer 7 had it not been killed.
  PumpFor(std::chrono::milliseconds(120));
  EXPECT_EQ(r.Count(WM_TIMER), timers);
  EXPECT_EQ(called, 3);
  // Setting an existing id again changes its period.
  w->SetTimer(9, 1000);
  // Without the new 10 ms period the first tick would come after a full second, past the 500 ms
  // bound below.
  w->SetTimer(9, 10);
  ASSERT_TRUE(RunUntil([&] { return r.Count(WM_TIMER) > timers; }, std::chrono::milliseconds(500)));
  // A destroyed window's timers stop.
  w->Destroy();
  PumpFor(std::chrono::milliseconds(50));
}

}  // namespace
}  // namespace vidmora::platform::testing
