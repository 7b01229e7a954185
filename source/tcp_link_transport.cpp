/*
 * Connects to the server on the calling worker thread, runs the secret-based opening on the raw
 * socket when asked, and hands the connected descriptor over as a ConnectedLink. On the UI thread
 * that ConnectedLink wraps the socket in a platform TcpClient on the current event loop and
 * forwards its data and close events to the link's callbacks. It then returns a TcpLinkTransport
 * whose Send simply forwards to that client. A failed connect is sorted into refused or
 * unreachable; a failed opening becomes server-unproven or unreachable.
 */
#include "source/tcp_link_transport.h"

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "platform/event_loop.h"
#include "platform/tcp_client.h"
#include "source/link_opening.h"

namespace vidmora {

namespace {

class TcpLinkTransport : public LinkTransport {
public:
    explicit TcpLinkTransport(std::unique_ptr<platform::TcpClient> client) : client_(std::move(client)) {}
    bool Send(std::string_view bytes) override { return client_->Send(bytes); }

private:
    std::unique_ptr<platform::TcpClient> client_;
};

// The connect's timeout and the opening's timeout are separate; a ConnectTcpLink call passes the
// first to the socket connect and the second to the opening.
constexpr std::chrono::seconds kConnectTimeout{10};
constexpr std::chrono::seconds kOpeningTimeout{5};

// The UI-thread half over a connected socket.
ConnectedLink AdoptedLink(UniqueFd fd) {
    // A std::function must be copyable, so the socket travels in a shared owner.
    auto socket = std::make_shared<UniqueFd>(std::move(fd));
    return [socket](std::function<void(ByteArray)> onArrival,
                    std::function<void()> onClosed) -> std::unique_ptr<LinkTransport> {
        platform::EventLoop* loop = platform::EventLoop::Current();
        // Gives no transport without an event loop on the calling thread or with a null socket.
        // ConnectDone then treats the result as a failed connect, with the result's default
        // failure kind.
        if (!loop || !*socket) return nullptr;
        auto client = std::make_unique<platform::TcpClient>(*loop);
        client->SetDataHandler([onArrival = std::move(onArrival)](std::string bytes) {
            if (onArrival) onArrival(std::move(bytes));
        });
        // The link hears of a closed connection, and connects again.
        client->SetClosedHandler([onClosed = std::move(onClosed)] {
            if (onClosed) onClosed();
        });
        client->Adopt(std::move(*socket));
        return std::make_unique<TcpLinkTransport>(std::move(client));
    };
}

// The TCP connect, telling a refused connect (nothing listens: a server
// that is not running) from the others.
LinkConnectResult ConnectSocket(const std::string& host, std::uint16_t port, UniqueFd& fd) {
    int error = 0;
    fd = platform::TcpClient::ConnectSocket(host, port, kConnectTimeout, nullptr, &error);
    // The callers test fd, not this result, so this empty value never stands for success on its
    // own.
    if (fd) return {};
    // A port with nothing listening gives ECONNREFUSED, which becomes kRefused. Any other error,
    // or none reported, becomes kUnreachable.
    return error == ECONNREFUSED ? LinkConnectFailure::kRefused : LinkConnectFailure::kUnreachable;
}

}  // namespace

LinkConnectResult ConnectTcpLink(const std::string& host, std::uint16_t port) {
    UniqueFd fd;
    // The failure is returned only when the socket stayed empty; on success it is discarded and
    // the opening runs on the connected descriptor.
    if (LinkConnectResult failed = ConnectSocket(host, port, fd); !fd) return failed;
    const LinkOpeningResult opening = OpenLinkWithUserSecret(fd.get(), kOpeningTimeout);
    if (opening.outcome != LinkOpening::kDone) {
        // The opening's own error text goes to stderr, while the link itself sees only the failure
        // kind.
        std::fprintf(stderr, "vidmora: server link %s:%u refused: %s\n", host.c_str(), unsigned{port},
                     opening.error.c_str());
        return opening.outcome == LinkOpening::kServerUnproven ? LinkConnectFailure::kServerUnproven
                                                               : LinkConnectFailure::kUnreachable;
    }
    return AdoptedLink(std::move(fd));
}

LinkConnectResult ConnectPlainTcpLink(const std::string& host, std::uint16_t port) {
    UniqueFd fd;
    if (LinkConnectResult failed = ConnectSocket(host, port, fd); !fd) return failed;
    return AdoptedLink(std::move(fd));
}

}  // namespace vidmora
