/*
 * Scans a response's header text for its redirect target and the cookies it sets, and decides from
 * body and headers whether the body is UTF-8.
 */
#include "web/response_headers.h"

#include "text/letter_case.h"
#include "text/text_between.h"
#include "web/cookies.h"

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
    // Drops the last "; " separator, so the pairs "a=1" and "b=2" give "a=1; b=2".
    if (facts.new_cookies.size() >= 2) facts.new_cookies.resize(facts.new_cookies.size() - 2);
    return facts;
}

bool BodyIsUtf8(std::string_view body, std::string_view response_headers) {
    auto at = body.find("utf-8");
    if (at != std::string_view::npos && at < 499) return true;
    return ContainsIgnoringCase(response_headers, "utf-8");
}

}  // namespace vidmora
