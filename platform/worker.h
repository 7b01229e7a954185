// Background jobs of one kind of which only the latest counts (the link
// request, the search): starting a new job asks the previous one to stop, and
// whatever a superseded job still posts to the UI thread is dropped.
//
// Thread contract. `Start`, `Stop` and destruction belong to the UI thread.
// A job runs on its own thread with a stop token (honour it: abort transfers,
// leave loops) and a `ResultPoster`, whose `Post` may be called from the job's
// thread; the posted function runs on the UI thread only if the job is still
// the current one at that moment. A job must not touch UI objects itself.
// Jobs that ignore their stop token are left to finish on their own: the UI
// thread never waits for them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>
#include <vector>

namespace vidmora::platform {

class ResultPoster {
 public:
  // Runs `apply` on the UI thread unless the job has been superseded or
  // stopped by then. Answers false when it is already known to be dropped.
  bool Post(std::function<void()> apply) const;
  bool Current() const;

 private:
  friend class SupersedingWorker;
  ResultPoster(std::shared_ptr<std::atomic<std::uint64_t>> current, std::uint64_t generation)
      : current_(std::move(current)), generation_(generation) {}
  std::shared_ptr<std::atomic<std::uint64_t>> current_;
  std::uint64_t generation_;
};

class SupersedingWorker {
 public:
  using Job = std::function<void(std::stop_token, ResultPoster)>;

  SupersedingWorker();
  // Stops the current job and drops its results; does not wait for it.
  ~SupersedingWorker();
  SupersedingWorker(const SupersedingWorker&) = delete;
  SupersedingWorker& operator=(const SupersedingWorker&) = delete;

  // Supersedes the running job (if any) and starts `job` on a new thread.
  void Start(Job job);
  // Supersedes the running job without starting another.
  void Stop();
  // The generation of the current job; it grows with every Start and Stop.
  std::uint64_t Generation() const;
  // Threads still running (the current one and superseded ones not yet ended).
  std::size_t RunningThreads();

 private:
  struct Runner {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };
  void Reap();
  std::shared_ptr<std::atomic<std::uint64_t>> current_;
  std::vector<Runner> runners_;
};

}  // namespace vidmora::platform
