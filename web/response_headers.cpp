#include "web/response_headers.h"

#include <algorithm>
#include <cctype>

#include "web/cookies.h"
#include "text/text_between.h"

namespace vidmora {

HeaderFacts ReadHeaderFacts(std::string_view response_headers) {
    HeaderFacts facts;
    for (const Text& line : SplitText(response_headers, "\r\n")) {
        if (line.find("Location:") != Text::npos) {
            facts.location = Trim(std::string_view(line).substr(line.find(':') + 1));
        }
        if (line.find("Set-Cookie") != Text::npos) {
            facts.new_cookies += Trim(TextBetween(line, "Set-Cookie:", ";"));
            facts.new_cookies += "; ";
        }
    }
    if (facts.new_cookies.size() >= 2) facts.new_cookies.resize(facts.new_cookies.size() - 2);
    return facts;
}

bool BodyIsUtf8(std::string_view body, std::string_view response_headers) {
    auto at = body.find("utf-8");
    if (at != std::string_view::npos && at < 499) return true;
    auto lower = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    constexpr std::string_view kUtf8 = "utf-8";
    return std::search(response_headers.begin(), response_headers.end(), kUtf8.begin(), kUtf8.end(),
                       lower) != response_headers.end();
}

}  // namespace vidmora
