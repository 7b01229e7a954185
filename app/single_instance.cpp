#include "app/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/xdg_dirs.h"

namespace vidmora::app {

namespace {

constexpr const char* kSocketName = "client.socket";

// False when the path does not fit a socket address.
bool SocketAddress(const std::string& path, sockaddr_un& address, socklen_t& length) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return true;
}

bool PeerIsOurUser(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == geteuid();
}

// The folder the socket lives in, before its check.
std::string SocketFolder() {
    const std::filesystem::path runtime = xdg::VidmoraDir(xdg::Kind::kRuntime);
    if (!runtime.empty()) return runtime.string();
    // Without a runtime folder: a folder of our own in the temporary folder,
    // named with the uid so that users do not meet.
    std::string temporary = "/tmp";
    if (const char* value = std::getenv("TMPDIR"); value && *value == '/') temporary = value;
    return temporary + "/vidmora-" + std::to_string(geteuid());
}

}  // namespace

bool MakePrivateFolder(const std::string& folder) {
    // mkdir makes the folder or finds whatever holds the name; only what is
    // found then through a descriptor that does not follow links counts, so
    // a folder swapped in between is judged as it is.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    UniqueFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info{};
    if (!fd || fstat(fd.get(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

std::string SingleInstanceSocketPath() {
    const std::string folder = SocketFolder();
    if (!MakePrivateFolder(folder)) {
        // Said once per start: the user sees why a second window opened.
        std::fprintf(stderr, "vidmora: %s is not a private folder of this user; no hand-over to a running copy\n",
                     folder.c_str());
        return {};
    }
    return folder + "/" + kSocketName;
}

bool AcceptHandedLink(uid_t peer_uid, const std::string& bytes, std::string& link) {
    if (peer_uid != geteuid() || bytes.size() > kMaxHandedLinkBytes) return false;
    link = bytes;
    return true;
}

bool HandToRunningCopy(const std::string& link, const std::string& socket_path) {
    sockaddr_un address;
    socklen_t length = 0;
    if (!SocketAddress(socket_path, address, length)) return false;
    UniqueFd socket_fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket_fd) return false;
    if (connect(socket_fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) return false;
    // Nothing goes to a listener of another user: this start opens its own
    // window instead.
    if (!PeerIsOurUser(socket_fd.get())) {
        std::fprintf(stderr, "vidmora: %s is held by another user; not handed over\n", socket_path.c_str());
        return false;
    }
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
                                                      const std::string& socket_path) {
    sockaddr_un address;
    socklen_t length = 0;
    if (!SocketAddress(socket_path, address, length)) return nullptr;
    UniqueFd listener(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener) return nullptr;
    const auto bind_here = [&] {
        return bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0;
    };
    if (!bind_here()) {
        if (errno != EADDRINUSE) return nullptr;
        // A socket file nobody listens on is what a crashed copy left.
        UniqueFd probe(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!probe || connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0 ||
            errno != ECONNREFUSED) {
            return nullptr;
        }
        unlink(socket_path.c_str());
        if (!bind_here()) return nullptr;
    }
    if (listen(listener.get(), 8) != 0) return nullptr;
    return std::make_unique<SingleInstance>(loop, std::move(listener), socket_path, std::move(on_link));
}

SingleInstance::SingleInstance(platform::EventLoop& loop, UniqueFd listener, std::string socket_path,
                               std::function<void(const std::string&)> on_link)
    : loop_(&loop), listener_(std::move(listener)), socket_path_(std::move(socket_path)), on_link_(std::move(on_link)) {
    struct stat info{};
    if (lstat(socket_path_.c_str(), &info) == 0) socket_inode_ = info.st_ino;
    watch_ = loop_->WatchFd(listener_.get(), platform::kFdReadable, [this](unsigned) { Accept(); });
}

SingleInstance::~SingleInstance() {
    if (watch_) loop_->UnwatchFd(watch_);
    // A later copy may have replaced a socket file it took for stale: only
    // our own goes.
    struct stat info{};
    if (socket_inode_ && lstat(socket_path_.c_str(), &info) == 0 && info.st_ino == socket_inode_) {
        unlink(socket_path_.c_str());
        rmdir(std::filesystem::path(socket_path_).parent_path().c_str());
    }
}

void SingleInstance::Accept() {
    UniqueFd peer(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!peer) return;
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(peer.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return;
    // Another user's process gets closed before a byte is read.
    if (credentials.uid != geteuid()) return;
    // A second start writes its link at once and closes its side; a peer
    // that stalls is given up after a second rather than holding the window.
    std::string bytes;
    char buffer[4096];
    for (;;) {
        pollfd wait{peer.get(), POLLIN, 0};
        if (poll(&wait, 1, 1000) <= 0) return;
        const ssize_t n = recv(peer.get(), buffer, sizeof buffer, 0);
        if (n < 0) return;
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > kMaxHandedLinkBytes) return;
    }
    peer.reset();
    std::string link;
    if (AcceptHandedLink(credentials.uid, bytes, link)) on_link_(link);
}

}  // namespace vidmora::app
