// One running copy of the client per user: the first copy listens on an
// abstract Unix socket named after the user; a second start hands its link
// (or torrent path) to that copy and ends instead of opening a second
// window. Abstract sockets live in the network namespace, so copies in
// separate namespaces (the end-to-end tests) do not meet. The running copy
// takes links only from processes of its own user (SO_PEERCRED).
//
// Thread contract: UI thread only; the listener is watched by the loop.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/unique_fd.h"
#include "platform/event_loop.h"

namespace vidmora::app {

// The socket's name for this user (without the leading zero byte).
std::string SingleInstanceName();

// Hands `link` (may be empty: the running copy is only asked to show itself)
// to a running copy; false when none listens.
bool HandToRunningCopy(const std::string& link, const std::string& name = SingleInstanceName());

class SingleInstance {
public:
    // Starts listening; nothing when another copy listens already.
    static std::unique_ptr<SingleInstance> Claim(platform::EventLoop& loop,
                                                 std::function<void(const std::string& link)> on_link,
                                                 const std::string& name = SingleInstanceName());
    SingleInstance(platform::EventLoop& loop, UniqueFd listener, std::function<void(const std::string&)> on_link);
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;
    ~SingleInstance();

private:
    void Accept();

    platform::EventLoop* loop_;
    UniqueFd listener_;
    std::function<void(const std::string&)> on_link_;
    platform::WatchId watch_ = 0;
};

}  // namespace vidmora::app
