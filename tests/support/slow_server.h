// A slow companion server on loopback, for what must not freeze the client:
// the link side answers each link request only after a delay (2 seconds
// unless told otherwise), and the play address's redirect takes as long.
// Used by the UI-stall benchmark and the client chain test.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include "base/unique_fd.h"
#include "protocol/wire_protocol.h"

namespace vidmora::test {

// The link side of a slow server: it accepts clients and answers every link
// request (anything but the hello) with one play address, 2 seconds later.
class SlowLinkPeer {
public:
    explicit SlowLinkPeer(std::string playAnswer, std::chrono::milliseconds delay = std::chrono::seconds(2))
        : answer_(std::move(playAnswer)), delay_(delay) {
        listener_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener_.get(), 4);
        socklen_t size = sizeof a;
        ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&a), &size);
        port_ = ntohs(a.sin_port);
        thread_ = std::jthread([this](std::stop_token stop) { Serve(stop); });
    }
    std::uint16_t Port() const { return port_; }

private:
    void Serve(std::stop_token stop) {
        UniqueFd client;
        while (!stop.stop_requested()) {
            pollfd p[2] = {{listener_.get(), POLLIN, 0}, {client.get(), POLLIN, 0}};
            if (::poll(p, client ? 2 : 1, 50) <= 0) continue;
            if (p[0].revents) client.reset(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!client || !(p[1].revents & POLLIN)) continue;
            char buffer[4096];
            const ssize_t n = ::recv(client.get(), buffer, sizeof buffer, 0);
            if (n <= 0) {
                client.reset();
                continue;
            }
            if (std::string_view(buffer, static_cast<std::size_t>(n)) == wire::kHello) continue;
            std::this_thread::sleep_for(delay_);
            const std::string reply = wire::Scramble(answer_);
            ::send(client.get(), reply.data(), reply.size(), MSG_NOSIGNAL);
        }
    }

    std::string answer_;
    std::chrono::milliseconds delay_;
    UniqueFd listener_;
    std::uint16_t port_ = 0;
    std::jthread thread_;
};

// The HTTP side: a play address whose redirect comes after 2 seconds and
// points at the clip on disk (the player opens it like any address).
class SlowRedirect {
public:
    explicit SlowRedirect(std::string target, std::chrono::milliseconds delay = std::chrono::seconds(2)) {
        server_.Get("/play/1", [target, delay](const httplib::Request&, httplib::Response& r) {
            std::this_thread::sleep_for(delay);
            r.status = 302;
            r.set_header("Location", target);
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~SlowRedirect() {
        server_.stop();
        thread_.join();
    }
    std::string PlayAddress() const { return "http://127.0.0.1:" + std::to_string(port_) + "/play/1"; }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace vidmora::test
