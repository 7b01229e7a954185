#include "source/tcp_link_transport.h"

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

std::unique_ptr<LinkTransport> ConnectTcpLink(const char* host, std::uint16_t port,
                                              std::function<void(ByteArray)> onArrival) {
    platform::EventLoop* loop = platform::EventLoop::Current();
    if (!loop) return nullptr;
    auto client = std::make_unique<platform::TcpClient>(*loop);
    client->SetDataHandler([onArrival = std::move(onArrival)](std::string bytes) {
        if (onArrival) onArrival(std::move(bytes));
    });
    // A closed link is not noticed: later sends fail silently.
    if (!client->Connect(host, port, std::chrono::seconds(10))) return nullptr;
    return std::make_unique<TcpLinkTransport>(std::move(client));
}

}  // namespace vidmora
