// A response's header text, as either request path reads it: the redirect
// target, the cookies it sets, the character-set rule, and the header lines
// joined as the callers see them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "web/cookies.h"
#include "web/curl_transfer.h"
#include "web/response_headers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vidmora;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    HeaderFacts facts = ReadHeaderFacts(text);
    Text cookies = "a=1; b=2";
    MergeCookies(cookies, facts.new_cookies);
    BodyIsUtf8(text, text);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = text.find('\n', start);
        lines.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    JoinHeaderLines(lines, StatusLine::kDrop);
    JoinHeaderLines(lines, StatusLine::kKeep);
    return 0;
}
