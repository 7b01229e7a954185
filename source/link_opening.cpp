#include "source/link_opening.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "protocol/link_opening.h"

namespace vidmora {
namespace {

using Clock = std::chrono::steady_clock;

// Reads exactly `count` bytes by the deadline: the server sends nothing
// beyond its opening messages before the client's hello, so nothing of the
// link's own messages is taken here.
bool ReadExactly(int fd, std::size_t count, Clock::time_point deadline, std::string* out, std::string* error) {
    out->clear();
    char buffer[256];
    while (out->size() < count) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            *error = "no answer in time";
            return false;
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;  // the deadline is checked above
        const ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, count - out->size()), MSG_DONTWAIT);
        if (n > 0) {
            out->append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            *error = "the server closed the connection";
            return false;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            *error = std::string("read: ") + std::strerror(errno);
            return false;
        }
    }
    return true;
}

bool WriteAll(int fd, std::string_view bytes, Clock::time_point deadline) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, static_cast<int>(left));
    }
    return true;
}

}  // namespace

LinkOpeningResult OpenLink(int fd, const wire::LinkSecret& secret, std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    std::string message, error;
    if (!ReadExactly(fd, wire::kServerNonceMessageSize, deadline, &message, &error))
        return {LinkOpening::kServerUnproven, "no opening from the server: " + error};
    const std::optional<wire::Nonce> serverNonce = wire::ReadServerNonceMessage(message);
    if (!serverNonce) return {LinkOpening::kServerUnproven, "the server does not open the link as ours does"};
    const wire::Nonce clientNonce = wire::RandomNonce();
    if (!WriteAll(fd, wire::ClientOpeningMessage(secret, *serverNonce, clientNonce), deadline))
        return {LinkOpening::kServerUnproven, "the server does not take the opening"};
    if (!ReadExactly(fd, wire::kServerProofMessageSize, deadline, &message, &error))
        return {LinkOpening::kServerUnproven, "no proof from the server: " + error};
    const std::optional<wire::Proof> proof = wire::ReadServerProofMessage(message);
    if (!proof || !wire::SameProof(*proof, wire::ServerProof(secret, *serverNonce, clientNonce)))
        return {LinkOpening::kServerUnproven, "the server's proof does not match the user's secret"};
    return {LinkOpening::kDone, {}};
}

LinkOpeningResult OpenLinkWithUserSecret(int fd, std::chrono::milliseconds timeout) {
    wire::LinkSecretResult secret = wire::LoadOrMakeLinkSecret(wire::DefaultLinkSecretPath());
    if (!secret.secret) return {LinkOpening::kNoSecret, secret.error};
    return OpenLink(fd, *secret.secret, timeout);
}

}  // namespace vidmora
