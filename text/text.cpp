#include "text/text.h"

#include <cctype>
#include <limits>

namespace vidmora {

const Text& TextList::Item(std::size_t n) const {
    static const Text empty;
    if (n == 0 || n > items_.size()) return empty;
    return items_[n - 1];
}

void TextList::SetItem(std::size_t n, Text value) {
    if (n == 0) return;
    if (n > items_.size()) items_.resize(n);
    items_[n - 1] = std::move(value);
}

TextList SplitText(std::string_view text, std::string_view separator) {
    TextList pieces;
    if (text.empty()) return pieces;
    if (separator.empty()) {
        pieces.Add(Text(text));
        return pieces;
    }
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            // A trailing empty piece (text ending in the separator) is dropped.
            if (start < text.size()) pieces.Add(Text(text.substr(start)));
            break;
        }
        pieces.Add(Text(text.substr(start, at - start)));
        start = at + separator.size();
    }
    return pieces;
}

long long IntegerValue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulated as a negative number, whose range reaches one further:
    // the lowest value is then exact, and a longer digit string saturates
    // at the end of the range instead of overflowing.
    constexpr long long kLowest = std::numeric_limits<long long>::min();
    long long value = 0;
    bool saturated = false;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        const int digit = text[i] - '0';
        if (saturated || value < (kLowest + digit) / 10) {
            saturated = true;
            continue;
        }
        value = value * 10 - digit;
    }
    if (negative) return saturated ? kLowest : value;
    if (saturated || value == kLowest) return std::numeric_limits<long long>::max();
    return -value;
    // Digits after a decimal point are never read: truncation toward zero.
}

Text CutAtZero(std::string_view bytes) {
    std::size_t zero = bytes.find('\0');
    return Text(zero == std::string_view::npos ? bytes : bytes.substr(0, zero));
}

}  // namespace vidmora
