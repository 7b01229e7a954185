/*
 * Two slow loopback servers that start serving in their constructors. The link peer accepts one
 * client at a time and checks its opening with the user's secret. It then answers each message
 * other than the hello with the scrambled play answer after the delay. The HTTP side registers a
 * route whose handler sleeps and then sends a 302 redirect.
 */
#include "tests/support/slow_server.h"

#include <poll.h>
#include <sys/socket.h>

#include <string_view>

#include "protocol/wire_protocol.h"
#include "tests/support/link_opening_peer.h"

namespace vidmora::testing {

SlowLinkPeer::SlowLinkPeer(std::string playAnswer, std::chrono::milliseconds delay)
    : answer_(std::move(playAnswer)), delay_(delay) {
    // The thread starts last, after secret_, answer_, delay_ and listener_ are built, and as the
    // last member the jthread requests stop and joins first.
    thread_ = std::jthread([this](std::stop_token stop) { Serve(stop); });
}

void SlowLinkPeer::Serve(std::stop_token stop) {
    // One client at a time: a new connection (the client reconnecting)
    // replaces the one before.
    UniqueFd client;
    while (!stop.stop_requested()) {
        pollfd p[2] = {{listener_.fd(), POLLIN, 0}, {client.get(), POLLIN, 0}};
        // Without a client only the listener entry is polled. The 50 ms time-out lets the loop see
        // a stop request.
        if (::poll(p, client ? 2 : 1, 50) <= 0) continue;
        if (p[0].revents) {
            // Zero wait, since poll already found the listener readable. Assigning drops any
            // previous client.
            client = listener_.Accept(std::chrono::milliseconds(0));
            // The client proves the user's secret before anything else.
            if (client && !AnswerLinkOpening(client.get(), secret_)) client.reset();
            continue;
        }
        if (!client || !(p[1].revents & POLLIN)) continue;
        char buffer[4096];
        const ssize_t n = ::recv(client.get(), buffer, sizeof buffer, 0);
        // Zero means the client closed and negative an error: either way the client is dropped and
        // the loop waits for a reconnect.
        if (n <= 0) {
            client.reset();
            continue;
        }
        // Only a read equal to the hello byte for byte gets no reply.
        if (std::string_view(buffer, static_cast<std::size_t>(n)) == wire::kHello) continue;
        // The sleep runs on the serving thread, so a stop request waits for it to end.
        std::this_thread::sleep_for(delay_);
        const std::string reply = wire::Scramble(answer_);
        ::send(client.get(), reply.data(), reply.size(), MSG_NOSIGNAL);
    }
}

SlowRedirect::SlowRedirect(std::string target, std::chrono::milliseconds delay) {
    server_.server().Get("/play/1", [target = std::move(target), delay](const httplib::Request&,
                                                                       httplib::Response& r) {
        std::this_thread::sleep_for(delay);
        r.status = 302;
        r.set_header("Location", target);
    });
    server_.Start();
}

}  // namespace vidmora::testing
