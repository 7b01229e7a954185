// A listening TCP socket on an address and port (0 picks a free one), for
// the server link and the HTTP side alike. Stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <string>

#include "base/unique_fd.h"

namespace vidmora::server {

struct ListeningSocket {
    UniqueFd fd;
    std::uint16_t port = 0;  // the port bound
};

// `type_flags` are added to SOCK_STREAM | SOCK_CLOEXEC (SOCK_NONBLOCK, say).
// An empty socket and a reason when the address is unusable.
ListeningSocket ListenTcp(const std::string& address, std::uint16_t port, int type_flags, std::string* error);

}  // namespace vidmora::server
