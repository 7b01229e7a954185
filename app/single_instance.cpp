#include "app/single_instance.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace vidmora::app {

namespace {

// A link longer than this is no link a user pasted.
constexpr std::size_t kMaxLinkBytes = 64 * 1024;

sockaddr_un AbstractAddress(const std::string& name, socklen_t& length) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t n = std::min(name.size(), sizeof(address.sun_path) - 1);
    std::memcpy(address.sun_path + 1, name.data(), n);  // sun_path[0] stays 0: abstract
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
    return address;
}

}  // namespace

std::string SingleInstanceName() { return "vidmora-client-" + std::to_string(getuid()); }

bool HandToRunningCopy(const std::string& link, const std::string& name) {
    UniqueFd socket_fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket_fd) return false;
    socklen_t length = 0;
    const sockaddr_un address = AbstractAddress(name, length);
    if (connect(socket_fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) return false;
    for (std::size_t sent = 0; sent < link.size();) {
        const ssize_t n = send(socket_fd.get(), link.data() + sent, link.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    shutdown(socket_fd.get(), SHUT_WR);
    // The running copy closes once it has the whole link.
    char ignored;
    pollfd wait{socket_fd.get(), POLLIN, 0};
    if (poll(&wait, 1, 5000) > 0) (void)recv(socket_fd.get(), &ignored, 1, 0);
    return true;
}

std::unique_ptr<SingleInstance> SingleInstance::Claim(platform::EventLoop& loop,
                                                      std::function<void(const std::string&)> on_link,
                                                      const std::string& name) {
    UniqueFd listener(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener) return nullptr;
    socklen_t length = 0;
    const sockaddr_un address = AbstractAddress(name, length);
    if (bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) return nullptr;
    if (listen(listener.get(), 8) != 0) return nullptr;
    return std::make_unique<SingleInstance>(loop, std::move(listener), std::move(on_link));
}

SingleInstance::SingleInstance(platform::EventLoop& loop, UniqueFd listener,
                               std::function<void(const std::string&)> on_link)
    : loop_(&loop), listener_(std::move(listener)), on_link_(std::move(on_link)) {
    watch_ = loop_->WatchFd(listener_.get(), platform::kFdReadable, [this](unsigned) { Accept(); });
}

SingleInstance::~SingleInstance() {
    if (watch_) loop_->UnwatchFd(watch_);
}

void SingleInstance::Accept() {
    UniqueFd peer(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!peer) return;
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(peer.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || credentials.uid != getuid()) {
        return;
    }
    // A second start writes its link at once and closes its side; a peer
    // that stalls is given up after a second rather than holding the window.
    std::string link;
    char buffer[4096];
    for (;;) {
        pollfd wait{peer.get(), POLLIN, 0};
        if (poll(&wait, 1, 1000) <= 0) return;
        const ssize_t n = recv(peer.get(), buffer, sizeof buffer, 0);
        if (n < 0) return;
        if (n == 0) break;
        link.append(buffer, static_cast<std::size_t>(n));
        if (link.size() > kMaxLinkBytes) return;
    }
    peer.reset();
    on_link_(link);
}

}  // namespace vidmora::app
