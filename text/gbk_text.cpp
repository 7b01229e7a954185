/*
 * Walks GBK text one character at a time, so byte tests never touch the second byte of a
 * double-byte character. Upper-casing, space removal and splitting apply their ASCII test only to
 * one-byte characters.
 */
#include "text/gbk_text.h"

#include <algorithm>
#include <cctype>

namespace vidmora {

namespace {

// Calls f(position, length) for every character: 2 bytes for a lead byte
// followed by another byte, 1 otherwise (a lone lead byte at the end).
template <typename F>
void ForEachCharacter(std::string_view text, F f) {
    for (std::size_t i = 0; i < text.size();) {
        // A lead byte at the very end has no partner and counts as a one-byte character.
        const std::size_t n =
            (IsGbkLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
        f(i, n);
        i += n;
    }
}

}  // namespace

Text UpperAscii(std::string_view text) {
    Text out(text);
    ForEachCharacter(text, [&](std::size_t i, std::size_t n) {
        // The trail byte of a double-byte character is never changed, even when it falls in
        // 'a'..'z'.
        if (n == 1 && out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 'a' + 'A');
    });
    return out;
}

Text RemoveSpaces(std::string_view text) {
    Text out;
    out.reserve(text.size());
    ForEachCharacter(text, [&](std::size_t i, std::size_t n) {
        const std::string_view c = text.substr(i, n);
        if (c == " " || c == "\xA1\xA1") return;
        out.append(c);
    });
    return out;
}

TextList SplitGbk(std::string_view text, char separator) {
    TextList pieces;
    if (text.empty()) return pieces;
    std::size_t start = 0;
    ForEachCharacter(text, [&](std::size_t i, std::size_t n) {
        // A separator byte that is the second half of a double-byte character does not split the
        // text.
        if (n == 1 && text[i] == separator) {
            pieces.Add(Text(text.substr(start, i - start)));
            start = i + 1;
        }
    });
    // Text ending in the separator leaves start at size(), so no empty last piece is added.
    if (start < text.size()) pieces.Add(Text(text.substr(start)));
    return pieces;
}

}  // namespace vidmora
