// The server link over the platform's TCP client: the connect and the
// link's opening on the caller's thread (a worker), then arrivals on the UI
// loop, all bytes readable at one notification forming one arrival (that is
// the link's only framing).
//
// Thread contract: the connectors may run on any thread and wait for the
// connect and the opening. The ConnectedLink they give runs on the UI
// thread, which must run a platform::EventLoop; arrivals are delivered
// there, and the transport is destroyed there. Send may be called from any
// thread.
#pragma once

#include "source/server_link.h"

namespace vidmora {

// The client's LinkConnector over TCP: the connect (at most 10 seconds),
// then the opening with the user's secret (link_opening.h, at most 5
// seconds). A server that cannot prove the secret is a failed connect of
// its own kind.
LinkConnectResult ConnectTcpLink(const std::string& host, std::uint16_t port);

// The connect without the opening: only for a server run with --no-secret
// (tools checking the bare protocol) and for tests of the link's own
// behaviour against a scripted peer.
LinkConnectResult ConnectPlainTcpLink(const std::string& host, std::uint16_t port);

}  // namespace vidmora
