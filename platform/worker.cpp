#include "platform/worker.h"

#include <condition_variable>
#include <mutex>

namespace vidmora::platform {

// Counts the job threads still running, so that a wait can sleep until the
// last one ends instead of polling. Shared with the threads: a detached job
// thread may end after the worker is gone.
struct SupersedingWorker::Tracker {
  std::mutex mutex;
  std::condition_variable ended;
  std::size_t running = 0;
};

SupersedingWorker::SupersedingWorker() : tracker_(std::make_shared<Tracker>()) {}

SupersedingWorker::~SupersedingWorker() {
  Stop();
  // Ended jobs are joined; the rest hold only shared state and finish alone.
  Reap();
  for (auto& r : runners_) r.thread.detach();
}

void SupersedingWorker::Start(Job job) {
  Stop();
  Reap();
  // Stop renewed the lifetime: its token now belongs to this job alone.
  const Lifetime::Weak current = job_.Token();
  auto finished = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard lock(tracker_->mutex);
    ++tracker_->running;
  }
  std::jthread thread([job = std::move(job), current, finished, tracker = tracker_](std::stop_token stop) mutable {
    job(stop, current);
    job = nullptr;  // what the job captured goes before the end is announced
    finished->store(true);
    std::lock_guard lock(tracker->mutex);
    --tracker->running;
    tracker->ended.notify_all();
  });
  runners_.push_back({std::move(thread), finished});
}

void SupersedingWorker::Stop() {
  job_.Renew();
  for (auto& r : runners_) r.thread.request_stop();
}

void SupersedingWorker::Wait() {
  for (auto& r : runners_) r.thread.join();
  runners_.clear();
}

bool SupersedingWorker::WaitFor(std::chrono::milliseconds timeout) {
  std::unique_lock lock(tracker_->mutex);
  const bool all_ended = tracker_->ended.wait_for(lock, timeout, [&] { return tracker_->running == 0; });
  lock.unlock();
  Reap();
  return all_ended;
}

std::size_t SupersedingWorker::RunningThreads() {
  Reap();
  return runners_.size();
}

void SupersedingWorker::Reap() {
  std::erase_if(runners_, [](Runner& r) {
    if (!r.finished->load()) return false;
    r.thread.join();  // it has returned from the job; this is immediate
    return true;
  });
}

}  // namespace vidmora::platform
