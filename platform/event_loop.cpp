#include "platform/event_loop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <queue>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/unique_fd.h"

namespace vidmora::platform {

namespace {

// The one loop of the program. Guarded so that Post from other threads never
// sees a half-destroyed loop.
std::mutex g_current_mutex;
EventLoop* g_current = nullptr;

}  // namespace

struct EventLoop::Impl {
  std::thread::id thread = std::this_thread::get_id();
  UniqueFd wake_fd;

  std::mutex queue_mutex;
  std::deque<Task> queue;

  std::atomic<bool> quit{false};
  std::atomic<int> exit_code{0};
  int depth = 0;

  struct Timer {
    Clock::time_point due;
    Clock::duration period;
    std::function<void()> fn;
    std::uint64_t generation;
  };
  struct HeapEntry {
    Clock::time_point due;
    TimerId id;
    std::uint64_t generation;
    bool operator>(const HeapEntry& o) const { return due != o.due ? due > o.due : id > o.id; }
  };
  std::map<TimerId, Timer> timers;
  std::priority_queue<HeapEntry, std::vector<HeapEntry>, std::greater<>> heap;
  TimerId next_timer = 1;
  std::uint64_t next_generation = 1;

  struct Watch {
    int fd;
    unsigned events;
    std::function<void(unsigned)> fn;
  };
  std::map<WatchId, Watch> watches;
  WatchId next_watch = 1;

  std::vector<EventSource*> sources;

  void Wake() {
    std::uint64_t one = 1;
    // A full counter still wakes the loop; nothing to do on EAGAIN.
    [[maybe_unused]] ssize_t n = ::write(wake_fd.get(), &one, sizeof one);
  }

  // Runs the tasks that were queued when this call began. Tasks posted while
  // they run wait for the next turn, so a task that re-posts itself cannot
  // starve the rest of the loop.
  bool RunTasks() {
    std::size_t count;
    {
      std::lock_guard lock(queue_mutex);
      count = queue.size();
    }
    bool did = false;
    for (std::size_t i = 0; i < count && !quit; ++i) {
      Task task;
      {
        std::lock_guard lock(queue_mutex);
        if (queue.empty()) break;
        task = std::move(queue.front());
        queue.pop_front();
      }
      did = true;
      if (task) task();
    }
    return did;
  }

  bool FireDueTimers() {
    bool did = false;
    // Only timers due at entry fire in this turn, so a timer re-armed from its
    // own callback waits for the next turn. Entries are taken one at a time:
    // a callback that runs a nested loop leaves the rest to that loop.
    const auto now = Clock::now();
    while (!quit && !heap.empty() && heap.top().due <= now) {
      HeapEntry entry = heap.top();
      heap.pop();
      auto it = timers.find(entry.id);
      if (it == timers.end() || it->second.generation != entry.generation) continue;
      Timer& t = it->second;
      std::function<void()> fn = t.fn;  // the callback may cancel or replace its timer
      if (t.period.count() > 0) {
        t.due = Clock::now() + t.period;
        t.generation = next_generation++;
        heap.push({t.due, entry.id, t.generation});
      } else {
        timers.erase(it);
      }
      did = true;
      fn();
    }
    return did;
  }

  std::optional<Clock::time_point> NextTimerDue() {
    while (!heap.empty()) {
      const auto& top = heap.top();
      auto it = timers.find(top.id);
      if (it != timers.end() && it->second.generation == top.generation) return top.due;
      heap.pop();  // stale entry of a cancelled or rescheduled timer
    }
    return std::nullopt;
  }

  bool DispatchSources() {
    bool did = false;
    // Copy: a source may add or remove sources while dispatching.
    auto copy = sources;
    for (auto* s : copy) {
      if (quit) break;
      if (std::find(sources.begin(), sources.end(), s) == sources.end()) continue;
      did |= s->DispatchReady();
    }
    return did;
  }

  bool DispatchIdle() {
    auto copy = sources;
    for (auto* s : copy) {
      if (quit) break;
      if (std::find(sources.begin(), sources.end(), s) == sources.end()) continue;
      if (s->DispatchIdle()) return true;
    }
    return false;
  }

  // Polls once; timeout_ms -1 waits without limit. Answers whether any
  // watched fd or a posted task woke it.
  bool PollOnce(int timeout_ms) {
    std::vector<pollfd> fds;
    std::vector<WatchId> ids;
    fds.push_back({wake_fd.get(), POLLIN, 0});
    ids.push_back(0);
    for (const auto& [id, w] : watches) {
      short ev = 0;
      if (w.events & kFdReadable) ev |= POLLIN;
      if (w.events & kFdWritable) ev |= POLLOUT;
      fds.push_back({w.fd, ev, 0});
      ids.push_back(id);
    }
    int n = ::poll(fds.data(), fds.size(), timeout_ms);
    if (n <= 0) return false;
    bool did = false;
    if (fds[0].revents & POLLIN) {
      std::uint64_t value;
      [[maybe_unused]] ssize_t r = ::read(wake_fd.get(), &value, sizeof value);
      did = true;
    }
    for (std::size_t i = 1; i < fds.size() && !quit; ++i) {
      if (!fds[i].revents) continue;
      auto it = watches.find(ids[i]);
      if (it == watches.end()) continue;  // removed by an earlier callback
      unsigned bits = 0;
      if (fds[i].revents & POLLIN) bits |= kFdReadable;
      if (fds[i].revents & POLLOUT) bits |= kFdWritable;
      if (fds[i].revents & POLLHUP) bits |= kFdHangup;
      if (fds[i].revents & (POLLERR | POLLNVAL)) bits |= kFdError;
      auto fn = it->second.fn;
      if (fds[i].revents & POLLNVAL) watches.erase(it);  // a closed fd would spin the loop
      did = true;
      fn(bits);
    }
    return did;
  }

  // One turn: everything ready, else idle work, else wait. `deadline` bounds
  // the wait of this turn.
  // One nesting level: turns until done() holds (true), Quit, or the
  // deadline passes (false).
  bool RunNested(const std::function<bool()>& done, std::optional<Clock::time_point> deadline) {
    ++depth;
    bool finished = false;
    while (!quit) {
      if (done()) {
        finished = true;
        break;
      }
      if (deadline && Clock::now() >= *deadline) break;
      Turn(deadline, true);
    }
    --depth;
    if (depth == 0) quit = false;
    return finished;
  }

  void Turn(std::optional<Clock::time_point> deadline, bool may_wait) {
    bool did = RunTasks();
    did |= DispatchSources();
    did |= FireDueTimers();
    if (quit) return;
    if (!did) did = DispatchIdle();
    int timeout_ms = 0;
    if (!did && may_wait) {
      for (auto* source : sources) did |= source->PrepareToWait();
    }
    if (!did && may_wait) {
      auto next = NextTimerDue();
      if (deadline && (!next || *deadline < *next)) next = deadline;
      if (!next) {
        timeout_ms = -1;
      } else {
        auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count();
        timeout_ms = static_cast<int>(std::clamp<long long>(wait, 0, 1 << 30));
      }
    }
    PollOnce(timeout_ms);
  }
};

EventLoop::EventLoop() : impl_(std::make_unique<Impl>()) {
  impl_->wake_fd.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!impl_->wake_fd) throw std::runtime_error("eventfd failed");
  std::lock_guard lock(g_current_mutex);
  if (g_current) throw std::logic_error("only one EventLoop may exist");
  g_current = this;
}

EventLoop::~EventLoop() {
  {
    std::lock_guard lock(g_current_mutex);
    g_current = nullptr;
  }
  // Tasks still queued own resources (e.g. the promise of a waiting sender);
  // destroying them here lets those resources report that nobody will answer.
  std::deque<Task> rest;
  {
    std::lock_guard lock(impl_->queue_mutex);
    rest.swap(impl_->queue);
  }
}

EventLoop* EventLoop::Current() {
  std::lock_guard lock(g_current_mutex);
  return g_current;
}

bool detail::PostToProgramLoop(EventLoop::Task task) {
  // Held across the post so the loop cannot be destroyed in between.
  std::lock_guard lock(g_current_mutex);
  if (!g_current) return false;
  return g_current->Post(std::move(task));
}

bool EventLoop::Post(Task task) {
  bool was_empty;
  {
    std::lock_guard lock(impl_->queue_mutex);
    was_empty = impl_->queue.empty();
    impl_->queue.push_back(std::move(task));
  }
  // Only the first task of a batch needs to wake the loop: it does not sleep
  // while the queue holds anything it has not looked at.
  if (was_empty) impl_->Wake();
  return true;
}

void EventLoop::Quit(int exit_code) {
  impl_->exit_code = exit_code;
  impl_->quit = true;
  impl_->Wake();
}

bool EventLoop::IsLoopThread() const { return std::this_thread::get_id() == impl_->thread; }

int EventLoop::Run() {
  ++impl_->depth;
  while (!impl_->quit) impl_->Turn(std::nullopt, true);
  --impl_->depth;
  if (impl_->depth == 0) impl_->quit = false;
  return impl_->exit_code;
}

bool EventLoop::RunUntil(const std::function<bool()>& done) { return impl_->RunNested(done, std::nullopt); }

bool EventLoop::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  return impl_->RunNested(done, Clock::now() + timeout);
}

void EventLoop::ProcessPending() {
  // Handle ready work until a turn finds nothing more, bounded so that a
  // source that is always ready cannot hold the caller forever.
  for (int i = 0; i < 64 && !impl_->quit; ++i) {
    bool did = impl_->RunTasks();
    did |= impl_->DispatchSources();
    did |= impl_->FireDueTimers();
    if (!did) did = impl_->DispatchIdle();
    did |= impl_->PollOnce(0);
    if (!did) break;
  }
  for (auto* source : impl_->sources) source->PrepareToWait();  // send what was asked for
}

bool EventLoop::QuitRequested() const { return impl_->quit; }
int EventLoop::Depth() const { return impl_->depth; }

TimerId EventLoop::AddTimer(std::chrono::milliseconds delay, std::chrono::milliseconds period,
                            std::function<void()> fn) {
  TimerId id = impl_->next_timer++;
  auto gen = impl_->next_generation++;
  auto due = Clock::now() + delay;
  impl_->timers[id] = Impl::Timer{due, period, std::move(fn), gen};
  impl_->heap.push({due, id, gen});
  return id;
}

bool EventLoop::CancelTimer(TimerId id) { return impl_->timers.erase(id) > 0; }

WatchId EventLoop::WatchFd(int fd, unsigned events, std::function<void(unsigned)> fn) {
  WatchId id = impl_->next_watch++;
  impl_->watches[id] = Impl::Watch{fd, events, std::move(fn)};
  return id;
}

void EventLoop::SetWatchEvents(WatchId id, unsigned events) {
  auto it = impl_->watches.find(id);
  if (it != impl_->watches.end()) it->second.events = events;
}

void EventLoop::UnwatchFd(WatchId id) { impl_->watches.erase(id); }

void EventLoop::AddSource(EventSource* source) { impl_->sources.push_back(source); }

void EventLoop::RemoveSource(EventSource* source) {
  auto& s = impl_->sources;
  s.erase(std::remove(s.begin(), s.end(), source), s.end());
}

}  // namespace vidmora::platform
