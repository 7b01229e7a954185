#include "source/tcp_link_transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/event_loop.h"
#include "platform/unique_fd.h"

namespace vidmora {

namespace {

class TcpLinkTransport : public LinkTransport {
public:
    TcpLinkTransport(platform::UniqueFd fd, std::function<void(ByteArray)> onArrival)
        : fd_(std::move(fd)), onArrival_(std::move(onArrival)) {
        loop_ = platform::EventLoop::Current();
        if (loop_)
            watch_ = loop_->WatchFd(fd_.get(), platform::kFdReadable, [this](unsigned events) { OnReady(events); });
    }
    ~TcpLinkTransport() override {
        if (loop_ && watch_) loop_->UnwatchFd(watch_);
    }

    bool Send(std::string_view bytes) override {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd p{fd_.get(), POLLOUT, 0};
                if (::poll(&p, 1, 1000) > 0) continue;
            }
            return false;
        }
        return true;
    }

private:
    void OnReady(unsigned events) {
        ByteArray arrival = ReadArrival(fd_.get());
        if (arrival.empty()) {
            // The server closed the link: nothing more will arrive, and the
            // client does not notice otherwise.
            if (events & (platform::kFdHangup | platform::kFdError | platform::kFdReadable)) {
                loop_->UnwatchFd(watch_);
                watch_ = 0;
            }
            return;
        }
        if (onArrival_) onArrival_(std::move(arrival));
    }

    platform::UniqueFd fd_;
    std::function<void(ByteArray)> onArrival_;
    platform::EventLoop* loop_ = nullptr;
    platform::WatchId watch_ = 0;
};

}  // namespace

ByteArray ReadArrival(int fd) {
    int waiting = 0;
    if (::ioctl(fd, FIONREAD, &waiting) != 0 || waiting < 1) waiting = 1;
    ByteArray bytes(static_cast<std::size_t>(waiting), '\0');
    ssize_t n;
    do n = ::recv(fd, bytes.data(), bytes.size(), MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    if (n <= 0) return {};
    bytes.resize(static_cast<std::size_t>(n));
    char piece[1024];
    for (;;) {
        n = ::recv(fd, piece, sizeof piece, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(piece, static_cast<std::size_t>(n));
    }
    return bytes;
}

std::unique_ptr<LinkTransport> ConnectTcpLink(const char* host, std::uint16_t port,
                                              std::function<void(ByteArray)> onArrival) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (::inet_pton(AF_INET, host, &address.sin_addr) != 1) return nullptr;
    platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return nullptr;
    int result;
    do result = ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    while (result != 0 && errno == EINTR);
    if (result != 0) return nullptr;
    const int one = 1;
    ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) | O_NONBLOCK);
    return std::make_unique<TcpLinkTransport>(std::move(fd), std::move(onArrival));
}

}  // namespace vidmora
