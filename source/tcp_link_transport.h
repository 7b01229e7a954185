// The server link over the platform's TCP client: the connect on the
// caller's thread (a worker), then arrivals on the UI loop, all bytes
// readable at one notification forming one arrival (that is the link's only
// framing).
//
// Thread contract: ConnectTcpLink may run on any thread and waits for the
// connect. The ConnectedLink it gives runs on the UI thread, which must run
// a platform::EventLoop; arrivals are delivered there, and the transport is
// destroyed there. Send may be called from any thread.
#pragma once

#include "source/server_link.h"

namespace vidmora {

// A LinkConnector over TCP. The connect waits at most 10 seconds.
ConnectedLink ConnectTcpLink(const std::string& host, std::uint16_t port, LinkFailure* failure = nullptr);

}  // namespace vidmora
