// A slow companion server on loopback, for what must not freeze the client:
// the link side answers each link request only after a delay (2 seconds
// unless told otherwise), and the play address's redirect takes as long.
// Used by the UI-stall benchmark and the client chain test.
//
// Thread contract: each server serves on a thread of its own from its
// construction to its destruction; the test only reads its port or address.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "tests/support/link_opening_peer.h"
#include "tests/support/loopback.h"
#include "tests/support/loopback_http.h"

namespace vidmora::testing {

// The link side of a slow server: it accepts clients, does the link's
// opening with the user's secret (the test points $XDG_CONFIG_HOME at a
// folder of its own), and answers every link request (anything but the
// hello) with one play address, 2 seconds later.
class SlowLinkPeer {
public:
    explicit SlowLinkPeer(std::string playAnswer, std::chrono::milliseconds delay = std::chrono::seconds(2));
    std::uint16_t Port() const { return listener_.port(); }

private:
    void Serve(std::stop_token stop);

    wire::LinkSecret secret_ = UserLinkSecret();
    std::string answer_;
    std::chrono::milliseconds delay_;
    LoopbackListener listener_{4};
    std::jthread thread_;
};

// The HTTP side: a play address whose redirect comes after the delay and
// points at `target` (a clip on disk: the player opens it like any address).
class SlowRedirect {
public:
    explicit SlowRedirect(std::string target, std::chrono::milliseconds delay = std::chrono::seconds(2));
    std::string PlayAddress() const { return server_.Url("/play/1"); }

private:
    LoopbackHttpServer server_;
};

}  // namespace vidmora::testing
