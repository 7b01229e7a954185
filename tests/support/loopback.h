// Plain TCP on loopback for tests: a listening socket on a free port, a port
// that refuses connections, and a scriptable peer that accepts one client and
// reads and writes exact bytes with exact timing (the server link's tests,
// the TCP client's tests). Every wait has a time-out.
//
// Thread contract: an object belongs to one thread at a time; the test may
// hand a peer to a helper thread, not share it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/unique_fd.h"

namespace vidmora::testing {

// Whether `fd` becomes readable (or hung up) within the time.
bool WaitReadable(int fd, std::chrono::milliseconds timeout);

// A listening TCP socket on 127.0.0.1 with a port picked by the system.
// A backlog of 0 gives a queue that fills with the first waiting client.
class LoopbackListener {
public:
    explicit LoopbackListener(int backlog = 16);
    int fd() const { return fd_.get(); }
    std::uint16_t port() const { return port_; }
    // The next waiting client, or an empty fd after the time-out.
    UniqueFd Accept(std::chrono::milliseconds timeout = std::chrono::seconds(5));

private:
    UniqueFd fd_;
    std::uint16_t port_ = 0;
};

// A loopback port that nothing listens on: connecting is refused.
std::uint16_t RefusingPort();

// Connects the socket `fd` (made by the caller, blocking or not) to
// 127.0.0.1:port; false when refused, or, for a blocking socket, failed.
bool ConnectToLoopback(int fd, std::uint16_t port);
// A new blocking socket connected to 127.0.0.1:port, or an empty fd.
UniqueFd ConnectToLoopback(std::uint16_t port);

// A stand-in for a server on loopback: it listens on a free port, accepts
// one client, reads what the client sent and writes raw bytes.
class FakePeer {
public:
    explicit FakePeer(int backlog = 4) : listener_(backlog) {}
    std::uint16_t Port() const { return listener_.port(); }

    bool Accept(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Reads until `count` bytes have come, the client closed, or the
    // time-out passes.
    std::string Read(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Whatever arrives within the time (for "nothing was sent").
    std::string ReadAvailable(std::chrono::milliseconds wait) { return Read(1 << 20, wait); }
    // Writes all of `bytes`; false when the client is gone.
    bool Write(std::string_view bytes);
    void Close() { client_.reset(); }
    // The accepted client's socket (for the link's opening), or -1.
    int ClientFd() const { return client_.get(); }

private:
    LoopbackListener listener_;
    UniqueFd client_;
};

}  // namespace vidmora::testing
