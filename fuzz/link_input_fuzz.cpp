// What a user types or pastes into the link box, as the play button reads
// it: nothing, a bad magnet, an info-hash or a link to hand to the server.
#include <cstdint>
#include <string_view>

#include "source/link_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vidmora;
    const LinkInputDecision decision = DecideLinkInput(std::string_view(reinterpret_cast<const char*>(data), size));
    if (decision.kind == LinkInputDecision::kHash && decision.hash.size() != 40) __builtin_trap();
    return 0;
}
