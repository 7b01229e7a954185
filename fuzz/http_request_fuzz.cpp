// One request to the HTTP side, as the server library hands it over once its
// header block is in, answered without a socket from a small library. The
// input is lines: the method, the path, the query ("a=b&c=d"), then header
// lines ("Name: value"). A query value "*" for "key" stands for the key the
// server made for the path, so signed play and media paths are reached too.
// A reply's body is read as a client would read it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_library.h"
#include "server/http_side.h"
#include "server/redirect_signer.h"
#include "text/letter_case.h"

namespace {

std::vector<std::string_view> Split(std::string_view text, char at) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(at, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vidmora::server;
    static const RedirectSigner signer;
    static HttpSide side(vidmora::fuzz::FuzzLibrary(), signer, nullptr, nullptr);
    static const bool based = (side.SetBase("http://127.0.0.1:7210"), true);
    (void)based;
    const std::vector<std::string_view> lines =
        Split(std::string_view(reinterpret_cast<const char*>(data), size), '\n');
    HttpRequest request;
    request.method = std::string(lines[0]);
    if (lines.size() > 1) request.path = std::string(lines[1]);
    if (lines.size() > 2) {
        for (std::string_view pair : Split(lines[2], '&')) {
            const std::size_t equals = pair.find('=');
            std::string name(pair.substr(0, equals));
            std::string value(equals == std::string_view::npos ? "" : pair.substr(equals + 1));
            if (name == "key" && value == "*") value = signer.Key(request.path);
            request.query.emplace(std::move(name), std::move(value));
        }
    }
    for (std::size_t i = 3; i < lines.size(); ++i) {
        const std::size_t colon = lines[i].find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view value = lines[i].substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        request.headers.emplace(vidmora::AsciiLower(lines[i].substr(0, colon)), std::string(value));
    }
    HttpReply reply = side.Answer(request);
    if (reply.status < 100 || reply.status > 599) __builtin_trap();
    if (reply.size && reply.reader) {
        char buffer[4096];
        for (std::uint64_t offset = 0; offset < *reply.size;) {
            const long long got = reply.reader(offset, buffer, sizeof buffer);
            if (got <= 0) break;
            if (static_cast<unsigned long long>(got) > sizeof buffer) __builtin_trap();
            offset += static_cast<std::uint64_t>(got);
        }
    }
    return 0;
}
