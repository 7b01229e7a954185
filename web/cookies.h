// Cookie texts as both request paths keep them: name=value pairs joined by
// "; ". Stateless; safe from any thread.
#pragma once

#include <string_view>

#include "text/text.h"

namespace vidmora {

// Merges the cookies a response set into the cookies sent. Spaces are removed
// from both variables; new pairs replace old pairs of the same name and come
// first; a pair ending in "=deleted" is dropped; repeated pairs are dropped.
// The result is left in `cookies` and returned.
Text MergeCookies(Text& cookies, Text& new_cookies);

// The pieces of `text` split on `separator`, each kept once (first occurrence
// first), joined again with the separator.
Text JoinUnique(std::string_view text, std::string_view separator);

// The name of a name=value pair: the text before its first "=", trimmed; a
// pair without "=" is its own name.
Text CookieName(std::string_view pair);

// The text without leading and trailing spaces, tabs and line ends.
Text Trim(std::string_view text);

}  // namespace vidmora
