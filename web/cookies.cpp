/*
 * Merges cookie texts by name. Both texts lose their spaces and are split on ";". New pairs keep
 * their place and win over old pairs of the same name, pairs ending in "=deleted" are dropped, and
 * JoinUnique removes exact repeats from the rebuilt text.
 */
#include "web/cookies.h"

#include <algorithm>
#include <unordered_set>

namespace vidmora {
namespace {

void RemoveSpaces(Text& text) { std::erase(text, ' '); }

// Drops up to `count` characters from the end.
void DropLast(Text& text, std::size_t count) {
    // With min, a count larger than the text empties it and never wraps the size.
    text.resize(text.size() - std::min(count, text.size()));
}

}  // namespace

Text Trim(std::string_view text) {
    constexpr std::string_view kBlank = " \t\r\n";
    auto first = text.find_first_not_of(kBlank);
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(kBlank);
    return Text(text.substr(first, last - first + 1));
}

Text CookieName(std::string_view pair) {
    auto equals = pair.find('=');
    return Trim(equals == std::string_view::npos ? pair : pair.substr(0, equals));
}

Text MergeCookies(Text& cookies, Text& new_cookies) {
    RemoveSpaces(cookies);
    RemoveSpaces(new_cookies);
    TextList old_pairs = SplitText(cookies, ";");
    TextList merged = SplitText(new_cookies, ";");

    std::unordered_set<Text> names;
    for (const Text& pair : merged) names.insert(CookieName(pair));
    for (const Text& pair : old_pairs) {
        // insert fails for a name already seen, so an old pair is kept only when no new pair and
        // no earlier old pair used its name: old "a=1;b=2" with new "a=3" gives "a=3; b=2".
        if (names.insert(CookieName(pair)).second) merged.Add(pair);
    }

    Text rebuilt;
    for (const Text& pair : merged) {
        // This also drops an old pair that ends in "=deleted".
        if (pair.ends_with("=deleted")) continue;
        rebuilt += pair;
        rebuilt += "; ";
    }
    DropLast(rebuilt, 2);
    // The pairs are rejoined with "; " and split on it again, so identical pieces, such as two "x"
    // pairs without "=", shrink to one.
    cookies = JoinUnique(rebuilt, "; ");
    return cookies;
}

Text JoinUnique(std::string_view text, std::string_view separator) {
    std::unordered_set<Text> seen;
    Text joined;
    for (const Text& piece : SplitText(text, separator)) {
        if (!seen.insert(piece).second) continue;
        joined += piece;
        joined += separator;
    }
    DropLast(joined, separator.size());
    return joined;
}

}  // namespace vidmora
