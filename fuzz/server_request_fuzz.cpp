// What a client sends on the server link, as the server takes it: cut into
// requests (settled and not), each answered from a small library
// (fuzz_library.h), and the answer scrambled for the wire.
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_library.h"
#include "protocol/wire_protocol.h"
#include "server/redirect_signer.h"
#include "server/request_framing.h"
#include "server/request_handler.h"


extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vidmora::server;
    static const RedirectSigner signer;
    static const RequestHandler handler(vidmora::fuzz::FuzzLibrary(), "http://127.0.0.1:7210", signer);
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    for (bool settled : {false, true}) {
        const FramedRequests framed = TakeRequests(input, settled);
        if (framed.consumed > input.size()) __builtin_trap();
        if (framed.unreadable && !framed.requests.empty()) __builtin_trap();  // nothing of it is answered
        for (const std::string& request : framed.requests) {
            const RequestAnswer answer = handler.Answer(request);
            vidmora::wire::Scramble(answer.text);
        }
    }
    handler.Answer(input);
    return 0;
}
