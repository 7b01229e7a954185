// The UI event loop: one per program, run by the thread that created it (the
// UI thread). It waits with poll() on an eventfd for work posted from other
// threads, on watched file descriptors (the X connection, sockets, pipes),
// and until the next timer is due.
//
// Thread contract. `Post`, `Quit` and `IsLoopThread` may be called from any
// thread; posted tasks run on the UI thread in the order they were posted.
// Everything else (running, nesting, timers, fd watches) belongs to the UI
// thread. A task posted after the loop was destroyed is dropped and `Post`
// answers false.
//
// Nesting. `RunUntil(done)` runs the same loop until `done()` holds, as the
// modal loops of menus, dialogs and animations do; tasks, timers, fd events
// and window messages keep flowing inside it. `Quit` ends every level: the
// nested ones return false at once, and the outermost `Run` returns the exit
// code.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace vidmora::platform {

using TimerId = std::uint64_t;
using WatchId = std::uint64_t;

// Readiness bits of a watched file descriptor.
enum FdEvent : unsigned {
  kFdReadable = 1,
  kFdWritable = 2,
  kFdHangup = 4,  // peer closed (reported even when not asked for)
  kFdError = 8,
};

// Something besides fds that may hold work: the X connection keeps events
// buffered inside Xlib, and painting waits until nothing else is pending.
class EventSource {
 public:
  virtual ~EventSource() = default;
  // Handles what is ready now; answers whether it did anything.
  virtual bool DispatchReady() = 0;
  // Work that runs only when nothing else is ready (e.g. painting).
  virtual bool DispatchIdle() { return false; }
  // Called before the loop sleeps: send what is buffered, and answer true
  // when work is already waiting that no fd will announce (events Xlib read
  // into its own queue during some other call).
  virtual bool PrepareToWait() { return false; }
};

class EventLoop {
 public:
  using Task = std::function<void()>;
  using Clock = std::chrono::steady_clock;

  // Binds the loop to the calling thread. Only one loop may exist at a time.
  EventLoop();
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // The program's loop, or nullptr when none exists.
  static EventLoop* Current();

  // --- any thread ---
  bool Post(Task task);
  void Quit(int exit_code = 0);
  bool IsLoopThread() const;

  // --- UI thread ---
  // Runs until Quit; answers the exit code and clears the quit request, so the
  // loop can be run again.
  int Run();
  // Runs until done() holds (checked before waiting and after every unit of
  // work). Answers false when Quit ended it instead.
  bool RunUntil(const std::function<bool()>& done);
  // Runs until done() holds or the time-out passes; answers whether done().
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
  // Handles everything that is ready now, without waiting.
  void ProcessPending();
  bool QuitRequested() const;
  // Nesting depth: 0 outside any Run/RunUntil.
  int Depth() const;

  // Calls fn after `delay`, then every `period` (0 = once). Timers do not catch
  // up: a late tick is followed by the next one a full period later.
  TimerId AddTimer(std::chrono::milliseconds delay, std::chrono::milliseconds period,
                   std::function<void()> fn);
  // Answers whether the timer existed. Safe from inside its own callback.
  bool CancelTimer(TimerId id);

  // Calls fn(readiness bits) whenever fd is ready for one of `events`.
  WatchId WatchFd(int fd, unsigned events, std::function<void(unsigned)> fn);
  void SetWatchEvents(WatchId id, unsigned events);
  void UnwatchFd(WatchId id);

  void AddSource(EventSource* source);
  void RemoveSource(EventSource* source);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

namespace detail {
// The queue under PostToUi (ui_thread.h), which is how everything else posts:
// queues on the program's loop from any thread; false when there is no loop
// (not yet created, or already destroyed), and the task is then dropped.
bool PostToProgramLoop(EventLoop::Task task);
}  // namespace detail

}  // namespace vidmora::platform
