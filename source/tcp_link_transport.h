// The server link's TCP client: a synchronous connect, then a non-blocking
// socket watched by the UI loop. All bytes readable at one notification form
// one arrival (that is the link's only framing).
//
// Thread contract: ConnectTcpLink and the destructor run on the UI thread,
// which must run a platform::EventLoop; arrivals are delivered there. Send
// may be called from any thread (ServerLink serialises the calls).
#pragma once

#include "source/server_link.h"

namespace vidmora {

// A LinkConnector over TCP on the program's UI loop.
std::unique_ptr<LinkTransport> ConnectTcpLink(const char* host, std::uint16_t port,
                                              std::function<void(ByteArray)> onArrival);

// Reads everything waiting on a readable socket: the count the system says is
// waiting (at least 1), then pieces of up to 1024 bytes until nothing more
// waits. Empty when the peer has closed or the read failed.
ByteArray ReadArrival(int fd);

}  // namespace vidmora
