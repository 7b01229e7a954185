// What both request paths read out of a response: the redirect target, the
// cookies it sets, and whether its body is UTF-8. Stateless; safe from any
// thread.
#pragma once

#include <string_view>

#include "text/text.h"

namespace vidmora {

struct HeaderFacts {
    Text location;     // the value of the last "Location:" line, trimmed
    Text new_cookies;  // each "Set-Cookie:" pair, trimmed, joined by "; "
};

// Reads the response header text line by line ("\r\n" between lines). Tests
// for "Location:" and "Set-Cookie" are exact and case-sensitive, as servers
// write them; a Set-Cookie line whose pair has no ";" after it gives an empty
// pair.
HeaderFacts ReadHeaderFacts(std::string_view response_headers);

// The body is taken as UTF-8 when "utf-8" (exact case) starts within its
// first 499 bytes, as a meta tag near the top of a page does, or when the
// headers mention utf-8 in any letter case.
bool BodyIsUtf8(std::string_view body, std::string_view response_headers);

}  // namespace vidmora
