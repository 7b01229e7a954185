/*
 * Resolves an address and port to one listening TCP socket and reports the port actually bound. A
 * caller that asks for port 0 gets the port the kernel picked. Any failure returns an empty
 * ListeningSocket and, when `error` is given, a reason.
 */
#include "server/listen_socket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace vidmora::server {

ListeningSocket ListenTcp(const std::string& address, std::uint16_t port, int type_flags, std::string* error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    // An empty address passes null. With AI_PASSIVE that yields the wildcard address. Only the
    // first entry of the result list is tried.
    int rc = getaddrinfo(address.empty() ? nullptr : address.c_str(), service.c_str(), &hints, &found);
    if (rc != 0) {
        if (error) *error = "address " + address + ": " + gai_strerror(rc);
        return {};
    }
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(found, freeaddrinfo);
    UniqueFd fd(::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC | type_flags, 0));
    int one = 1;
    // SO_REUSEADDR lets a restarted server bind a port whose old connections still linger. The
    // backlog holds up to 128 pending connections. The first step that fails ends the chain, and
    // errno names it.
    if (!fd || setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        ::bind(fd.get(), found->ai_addr, found->ai_addrlen) != 0 || ::listen(fd.get(), 128) != 0) {
        if (error) *error = address + ":" + service + ": " + std::strerror(errno);
        return {};
    }
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    // Reading the bound address back turns a requested port 0 into the real one. Asking for 0, for
    // example, yields whatever free port the kernel chose.
    getsockname(fd.get(), reinterpret_cast<sockaddr*>(&bound), &length);
    ListeningSocket result;
    result.port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                    : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    result.fd = std::move(fd);
    return result;
}

}  // namespace vidmora::server
