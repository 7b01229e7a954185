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
    long long value = 0;
    const long long limit = std::numeric_limits<long long>::max() / 10;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        if (value > limit) break;  // saturate rather than overflow on absurd input
        value = value * 10 + (text[i] - '0');
    }
    // Digits after a decimal point are dropped: truncation toward zero.
    return negative ? -value : value;
}

Text CutAtZero(std::string_view bytes) {
    std::size_t zero = bytes.find('\0');
    return Text(zero == std::string_view::npos ? bytes : bytes.substr(0, zero));
}

}  // namespace vidmora
