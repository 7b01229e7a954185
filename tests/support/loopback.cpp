#include "tests/support/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace vidmora::testing {

bool WaitReadable(int fd, std::chrono::milliseconds timeout) {
    pollfd entry{fd, POLLIN, 0};
    // A negative timeout is clamped to 0 so poll returns at once, because poll treats a negative
    // value as waiting for ever.
    return ::poll(&entry, 1, static_cast<int>(std::max<long long>(0, timeout.count()))) > 0;
}

LoopbackListener::LoopbackListener(int backlog) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (!fd_) throw std::runtime_error("socket");
    int one = 1;
    ::setsockopt(fd_.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The port stays 0 so the system picks a free one; getsockname reads it back after bind.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_.get(), backlog) != 0) {
        throw std::runtime_error("bind/listen on loopback");
    }
    socklen_t length = sizeof address;
    ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
}

UniqueFd LoopbackListener::Accept(std::chrono::milliseconds timeout) {
    if (!WaitReadable(fd_.get(), timeout)) return {};
    return UniqueFd(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
}

std::uint16_t RefusingPort() {
    // A port that was free a moment ago and has no listener now.
    return LoopbackListener().port();
}

bool ConnectToLoopback(int fd, std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // EINPROGRESS counts as success, so a non-blocking socket returns true while its connect is
    // still pending.
    return ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 || errno == EINPROGRESS;
}

UniqueFd ConnectToLoopback(std::uint16_t port) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // A socket whose connect fails is closed, so the caller gets an empty fd rather than an
    // unconnected one.
    if (fd && !ConnectToLoopback(fd.get(), port)) fd.reset();
    return fd;
}

bool FakePeer::Accept(std::chrono::milliseconds timeout) {
    client_ = listener_.Accept(timeout);
    return static_cast<bool>(client_);
}

std::string FakePeer::Read(std::size_t count, std::chrono::milliseconds timeout) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (got.size() < count) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Each wait uses only the time left before the one deadline, so a slow trickle of bytes
        // cannot stretch the total beyond the timeout.
        if (left.count() <= 0 || !WaitReadable(client_.get(), left)) break;
        char buffer[65536];
        // The read is capped at the bytes still wanted, so it never takes data past `count` that a
        // later Read should get.
        const ssize_t n = ::recv(client_.get(), buffer, std::min(sizeof buffer, count - got.size()), 0);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

bool FakePeer::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL makes a send to a closed client return an error instead of raising SIGPIPE.
        // The loop resends whatever a partial send left behind.
        const ssize_t n = ::send(client_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace vidmora::testing
