/*
 * Loads or makes the user's link secret, then runs the client's opening on fd; the result starts
 * as kDone and drops to kNoSecret or kServerUnproven, keeping the error text.
 */
#include "source/link_opening.h"

#include "protocol/link_opening.h"

namespace vidmora {

LinkOpeningResult OpenLinkWithUserSecret(int fd, std::chrono::milliseconds timeout) {
    wire::LinkSecretResult secret = wire::LoadOrMakeLinkSecret(wire::DefaultLinkSecretPath());
    if (!secret.secret) return {LinkOpening::kNoSecret, secret.error};
    LinkOpeningResult result{LinkOpening::kDone, {}};
    if (!wire::OpenLinkAsClient(fd, *secret.secret, timeout, &result.error)) result.outcome = LinkOpening::kServerUnproven;
    return result;
}

}  // namespace vidmora
