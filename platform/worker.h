// Background jobs of one kind of which only the latest counts (the link
// request, the redirect request, the search): starting a new job asks the
// previous one to stop, and whatever a superseded job still posts to the UI
// thread is dropped.
//
// Thread contract. `Start`, `Stop`, `Wait`, `WaitFor` and destruction belong
// to the UI thread. A job runs on its own thread with a stop token (honour
// it: abort transfers, leave loops) and a token of its own lifetime
// (ui_thread.h), which it posts its results with: `PostToUi(job, apply)`
// from the job's thread runs `apply` on the UI thread only if the job is
// still the current one at that moment. Every Start and Stop renews the
// worker's Lifetime, and destroying the worker ends it, so a job's results
// never outlive the worker, nor the owner the worker belongs to. A job must
// not touch UI objects itself, and must own (capture by value) everything it
// uses: a job that honours its stop token late may outlive the worker.
//
// Nothing here makes the UI thread wait for a job, except `Wait` and
// `WaitFor`, which exist for tests and for an orderly shutdown. `Start`,
// `Stop` and the destructor only ask the previous job to stop; a job that
// ignores the request finishes on its own and its results are dropped.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>
#include <vector>

#include "platform/ui_thread.h"

namespace vidmora::platform {

class SupersedingWorker {
 public:
  using Job = std::function<void(std::stop_token, Lifetime::Weak job)>;

  SupersedingWorker();
  // Stops the current job and drops its results; never waits for a job that
  // is still running (it is left to end on its own).
  ~SupersedingWorker();
  SupersedingWorker(const SupersedingWorker&) = delete;
  SupersedingWorker& operator=(const SupersedingWorker&) = delete;

  // Supersedes the running job (if any) and starts `job` on a new thread.
  // Does not wait for the superseded job.
  void Start(Job job);
  // Supersedes the running job without starting another.
  void Stop();
  // Waits until every job started here, current or superseded, has returned.
  // The current job is not stopped: its results stay valid and run at the
  // loop's next turn. For tests and shutdown only.
  void Wait();
  // The same with a time limit; answers whether every job has returned.
  bool WaitFor(std::chrono::milliseconds timeout);
  // Threads still running (the current one and superseded ones not yet ended).
  std::size_t RunningThreads();

 private:
  struct Tracker;
  struct Runner {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };
  void Reap();
  Lifetime job_;  // the current job's; renewed by every Start and Stop
  std::shared_ptr<Tracker> tracker_;
  std::vector<Runner> runners_;
};

}  // namespace vidmora::platform
