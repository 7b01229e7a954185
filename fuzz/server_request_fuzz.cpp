// What a client sends on the server link, as the server takes it: cut into
// requests (settled and not), each answered from a small library (a loose
// video and another), and the answer scrambled for the wire.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>

#include "protocol/wire_protocol.h"
#include "server/library.h"
#include "server/redirect_signer.h"
#include "server/request_framing.h"
#include "server/request_handler.h"

namespace {

// Made once for the whole run, in a folder of its own.
const vidmora::server::Library& FuzzLibrary() {
    static std::unique_ptr<vidmora::server::Library> library = [] {
        namespace fs = std::filesystem;
        const fs::path dir = fs::temp_directory_path() / ("vidmora-fuzz-library-" + std::to_string(::getpid()));
        fs::create_directories(dir / "films");
        std::ofstream(dir / "films" / "a.mp4") << "not really a film";
        std::ofstream(dir / "films" / "b.mkv") << "nor this";
        auto scanned = vidmora::server::Library::Scan(dir, nullptr);
        std::error_code ignored;
        fs::remove_all(dir, ignored);
        return std::make_unique<vidmora::server::Library>(std::move(*scanned));
    }();
    return *library;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vidmora::server;
    static const RedirectSigner signer;
    static const RequestHandler handler(FuzzLibrary(), "http://127.0.0.1:7210", signer);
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
