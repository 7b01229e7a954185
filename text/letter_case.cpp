/*
 * Compares and converts letters by folding only A..Z and a..z. Every other byte, GBK included,
 * stays as it is and compares only with itself.
 */
#include "text/letter_case.h"

#include <algorithm>

namespace vidmora {
namespace {

char LowerLetter(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char UpperLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool SameLetter(char a, char b) { return LowerLetter(a) == LowerLetter(b); }

}  // namespace

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    // The size check comes first, so std::equal never reads past the end of b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), SameLetter);
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualIgnoringCase(text.substr(0, prefix.size()), prefix);
}

bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
    // An empty part matches at the start of any non-empty text. In an empty text, search returns
    // end(), giving false.
    return std::search(text.begin(), text.end(), part.begin(), part.end(), SameLetter) != text.end();
}

std::string AsciiLower(std::string_view text) {
    std::string out(text);
    // Bytes outside the ASCII letters pass through LowerLetter unchanged.
    std::transform(out.begin(), out.end(), out.begin(), LowerLetter);
    return out;
}

std::string AsciiUpper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), UpperLetter);
    return out;
}

}  // namespace vidmora
