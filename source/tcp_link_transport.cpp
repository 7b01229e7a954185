#include "source/tcp_link_transport.h"

#include <cerrno>
#include <chrono>

#include "platform/event_loop.h"
#include "platform/tcp_client.h"

namespace vidmora {

namespace {

class TcpLinkTransport : public LinkTransport {
public:
    explicit TcpLinkTransport(std::unique_ptr<platform::TcpClient> client) : client_(std::move(client)) {}
    bool Send(std::string_view bytes) override { return client_->Send(bytes); }

private:
    std::unique_ptr<platform::TcpClient> client_;
};

}  // namespace

ConnectedLink ConnectTcpLink(const std::string& host, std::uint16_t port, LinkFailure* failure) {
    int error = 0;
    UniqueFd fd = platform::TcpClient::ConnectSocket(host, port, std::chrono::seconds(10), nullptr, &error);
    if (!fd) {
        if (failure) *failure = error == ECONNREFUSED ? LinkFailure::kRefused : LinkFailure::kOther;
        return nullptr;
    }
    // A std::function must be copyable, so the socket travels in a shared owner.
    auto socket = std::make_shared<UniqueFd>(std::move(fd));
    return [socket](std::function<void(ByteArray)> onArrival,
                    std::function<void()> onClosed) -> std::unique_ptr<LinkTransport> {
        platform::EventLoop* loop = platform::EventLoop::Current();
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

}  // namespace vidmora
