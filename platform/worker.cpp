#include "platform/worker.h"

#include "platform/event_loop.h"

namespace vidmora::platform {

bool ResultPoster::Current() const { return current_->load() == generation_; }

bool ResultPoster::Post(std::function<void()> apply) const {
  if (!Current()) return false;
  // Checked again on the UI thread: a newer job may have started since.
  return PostToUiThread([current = current_, generation = generation_, apply = std::move(apply)] {
    if (current->load() == generation) apply();
  });
}

SupersedingWorker::SupersedingWorker()
    : current_(std::make_shared<std::atomic<std::uint64_t>>(0)) {}

SupersedingWorker::~SupersedingWorker() {
  Stop();
  // Ended jobs are joined; the rest hold only shared state and finish alone.
  Reap();
  for (auto& r : runners_) r.thread.detach();
}

void SupersedingWorker::Start(Job job) {
  Stop();
  Reap();
  const std::uint64_t generation = current_->load();
  ResultPoster poster(current_, generation);
  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::jthread thread([job = std::move(job), poster, finished](std::stop_token stop) {
    job(stop, poster);
    finished->store(true);
  });
  runners_.push_back({std::move(thread), finished});
}

void SupersedingWorker::Stop() {
  current_->fetch_add(1);
  for (auto& r : runners_) r.thread.request_stop();
}

std::uint64_t SupersedingWorker::Generation() const { return current_->load(); }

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
