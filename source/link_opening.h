// The client's side of the server link's opening (protocol/link_opening.h):
// on a freshly connected socket, before the socket is handed to the UI
// loop, the client waits for the server's nonce, proves the user's secret
// and checks the server's proof. A server that cannot prove the secret (a
// server of another user, an old server without the opening, anything else
// listening on the port) is refused like a failed connect.
//
// Thread contract: runs on the connecting worker and waits at most the time
// given; the socket (non-blocking or not) belongs to the caller.
#pragma once

#include <chrono>
#include <string>

#include "protocol/link_secret.h"

namespace vidmora {

enum class LinkOpening {
    kDone,
    kNoSecret,        // the user's secret cannot be read or made
    kServerUnproven,  // no nonce, no proof, a wrong proof, or too late
};

struct LinkOpeningResult {
    LinkOpening outcome = LinkOpening::kServerUnproven;
    std::string error;  // what went wrong, for the log
};

// Does the opening on the connected socket `fd` with the user's own secret
// (made when there is none yet).
LinkOpeningResult OpenLinkWithUserSecret(int fd, std::chrono::milliseconds timeout);

}  // namespace vidmora
