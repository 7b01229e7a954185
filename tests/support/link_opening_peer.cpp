#include "tests/support/link_opening_peer.h"

#include <cstdlib>
#include <string>

#include "protocol/link_opening.h"

namespace vidmora::testing {

bool AnswerLinkOpening(int fd, const wire::LinkSecret& secret, std::chrono::milliseconds timeout) {
    const wire::OpeningDeadline deadline = std::chrono::steady_clock::now() + timeout;
    const wire::Nonce serverNonce = wire::RandomNonce();
    std::string message, error;
    if (!wire::WriteOpeningMessage(fd, wire::ServerNonceMessage(serverNonce), deadline) ||
        !wire::ReadOpeningMessage(fd, wire::kClientOpeningSize, deadline, &message, &error))
        return false;
    const std::optional<wire::ClientOpening> opening = wire::ReadClientOpening(message);
    if (!opening) return false;
    // The proof is sent even when the client's proof is wrong, and the write's result is not
    // checked; only the final comparison decides the return value.
    wire::WriteOpeningMessage(fd, wire::ServerProofMessage(wire::ServerProof(secret, serverNonce, opening->clientNonce)),
                              deadline);
    return wire::SameProof(opening->proof, wire::ClientProof(secret, serverNonce, opening->clientNonce));
}

wire::LinkSecret UserLinkSecret() {
    wire::LinkSecretResult secret = wire::LoadOrMakeLinkSecret(wire::DefaultLinkSecretPath());
    // Aborts the whole test process when no secret can be loaded or made.
    if (!secret.secret) std::abort();  // a test without its secret cannot go on
    return *secret.secret;
}

}  // namespace vidmora::testing
