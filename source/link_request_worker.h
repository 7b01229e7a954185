// The link-request worker: at most one runs at a time; starting a new one
// ends the previous one first (it is asked to stop and any send it has not
// made yet is dropped), then waits for it, which is short because its only
// work is one send.
//
// Thread contract: Start and the destructor run on the UI thread. The work
// runs on the worker thread and gets its inputs by value; it may only call
// thread-safe things (SendToServer).
#pragma once

#include <functional>
#include <stop_token>
#include <thread>

namespace vidmora {

class LinkRequestWorker {
public:
    LinkRequestWorker() = default;
    LinkRequestWorker(const LinkRequestWorker&) = delete;
    LinkRequestWorker& operator=(const LinkRequestWorker&) = delete;
    ~LinkRequestWorker() { Stop(); }

    // Ends the previous worker, then runs work on a new thread.
    void Start(std::function<void(std::stop_token)> work) {
        Stop();
        thread_ = std::jthread(std::move(work));
    }
    // Waits for the current worker to finish its work (tests, shutdown).
    void Wait() {
        if (thread_.joinable()) thread_.join();
    }
    // Asks the current worker to stop and waits for it.
    void Stop() {
        if (thread_.joinable()) {
            thread_.request_stop();
            thread_.join();
        }
    }

private:
    std::jthread thread_;
};

}  // namespace vidmora
