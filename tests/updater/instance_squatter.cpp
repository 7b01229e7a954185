// Another user's process at the client's hand-over socket, for the tests
// (run under setpriv as another uid):
//
//   instance_squatter listen SOCKET [ABSTRACT]   makes SOCKET's folder open
//       to everyone, listens on SOCKET (and on the abstract name ABSTRACT,
//       where older clients looked), prints "ready" and then "got <bytes>"
//       for every connection that sends something, for 60 seconds
//   instance_squatter send SOCKET LINK           connects, sends LINK and
//       prints "sent" (or "refused" when it cannot connect)
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// sun_path is zero-filled, so an abstract name's first byte stays NUL. The copy is capped two
// bytes short of the field. The length counts the leading NUL for an abstract name and the
// trailing NUL for a path.
sockaddr_un Address(const std::string& name, bool abstract, socklen_t& length) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    std::memcpy(address.sun_path + offset, name.data(), std::min(name.size(), sizeof address.sun_path - 2));
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + name.size() + (abstract ? 0 : 1));
    return address;
}

int Listen(const std::string& name, bool abstract) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    socklen_t length = 0;
    const sockaddr_un address = Address(name, abstract, length);
    // Any failed step prints the reason and gives -1, and the caller then simply skips that
    // listener.
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 || listen(fd, 8) != 0) {
        std::printf("cannot listen on %s: %s\n", name.c_str(), std::strerror(errno));
        return -1;
    }
    // Mode 0777 lets a process of any uid connect to the socket file.
    if (!abstract) chmod(name.c_str(), 0777);
    return fd;
}

int ListenMode(const std::string& path, const std::string& abstract_name) {
    // The folder is everything before the last '/'.
    const std::string folder = path.substr(0, path.rfind('/'));
    // mkdir fails when the folder already exists; the chmod after it opens the folder either way.
    mkdir(folder.c_str(), 0777);
    chmod(folder.c_str(), 0777);
    // A stale socket file would make bind fail, so it is removed first.
    unlink(path.c_str());
    std::vector<pollfd> listeners;
    if (const int fd = Listen(path, false); fd >= 0) listeners.push_back({fd, POLLIN, 0});
    if (!abstract_name.empty()) {
        if (const int fd = Listen(abstract_name, true); fd >= 0) listeners.push_back({fd, POLLIN, 0});
    }
    // The flush lets a parent reading through a pipe see "ready" before any connection comes.
    std::printf("ready\n");
    std::fflush(stdout);
    // 600 polls of up to 100 ms each give about 60 seconds when no connection comes.
    for (int round = 0; round < 600; ++round) {
        if (poll(listeners.data(), listeners.size(), 100) <= 0) continue;
        for (pollfd& listener : listeners) {
            if (!(listener.revents & POLLIN)) continue;
            const int peer = accept(listener.fd, nullptr, nullptr);
            if (peer < 0) continue;
            std::string bytes;
            char buffer[4096];
            pollfd wait{peer, POLLIN, 0};
            // Bytes are gathered until the peer closes (recv returns 0), recv fails, or one second
            // passes with nothing sent.
            while (poll(&wait, 1, 1000) > 0) {
                const ssize_t n = recv(peer, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                bytes.append(buffer, static_cast<std::size_t>(n));
            }
            close(peer);
            // A connection that sends nothing prints nothing.
            if (!bytes.empty()) std::printf("got %s\n", bytes.c_str());
            std::fflush(stdout);
        }
    }
    return 0;
}

int SendMode(const std::string& path, const std::string& link) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    socklen_t length = 0;
    const sockaddr_un address = Address(path, false, length);
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        std::printf("refused\n");
        // The exit code is 0 either way; the outcome is carried by the printed word.
        return 0;
    }
    (void)send(fd, link.data(), link.size(), MSG_NOSIGNAL);
    // Shutting down the write side signals the end of the link, so a peer reading to end of stream
    // gets all of it.
    shutdown(fd, SHUT_WR);
    char ignored;
    pollfd wait{fd, POLLIN, 0};
    // The process waits up to 5 seconds for the peer to answer or close before it reports "sent".
    if (poll(&wait, 1, 5000) > 0) (void)recv(fd, &ignored, 1, 0);
    std::printf("sent\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A mode is read only when at least a mode and a socket are given; otherwise it is empty and
    // the usage line is printed.
    const std::string mode = argc > 2 ? argv[1] : "";
    if (mode == "listen") return ListenMode(argv[2], argc > 3 ? argv[3] : "");
    if (mode == "send" && argc > 3) return SendMode(argv[2], argv[3]);
    std::fprintf(stderr, "usage: instance_squatter listen SOCKET [ABSTRACT] | send SOCKET LINK\n");
    return 2;
}
