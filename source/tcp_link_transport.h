// The server link over the platform's TCP client: a synchronous connect,
// then arrivals on the UI loop, all bytes readable at one notification
// forming one arrival (that is the link's only framing).
//
// Thread contract: ConnectTcpLink and the transport's destruction run on the
// UI thread, which must run a platform::EventLoop; arrivals are delivered
// there. Send may be called from any thread.
#pragma once

#include "source/server_link.h"

namespace vidmora {

// A LinkConnector over TCP on the program's UI loop. The connect waits at
// most 10 seconds.
std::unique_ptr<LinkTransport> ConnectTcpLink(const char* host, std::uint16_t port,
                                              std::function<void(ByteArray)> onArrival);

}  // namespace vidmora
