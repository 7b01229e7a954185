// Texts, byte arrays and text lists as the whole program uses them.
//
// A text is a byte string in GBK (code page 936): positions and lengths count
// bytes. A byte array may hold zero bytes. Lists are numbered from 1 and item
// 0 means "none". Everything here is stateless and may be called from any
// thread.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace vidmora {

using Text = std::string;       // GBK bytes
using ByteArray = std::string;  // any bytes, zeros included

// A growable list of texts numbered from 1.
class TextList {
public:
    TextList() = default;
    TextList(std::initializer_list<Text> items) : items_(items) {}

    std::size_t Count() const { return items_.size(); }
    bool Empty() const { return items_.empty(); }
    // Item n (1-based); the empty text for 0 or a number past the end.
    const Text& Item(std::size_t n) const;
    void SetItem(std::size_t n, Text value);  // grows the list when needed
    void Add(Text value) { items_.push_back(std::move(value)); }
    void Clear() { items_.clear(); }

    const std::vector<Text>& Items() const { return items_; }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    bool operator==(const TextList&) const = default;

private:
    std::vector<Text> items_;
};

// Splits on a separator: the pieces between separators, empty ones included,
// except that an empty piece after the last separator is dropped. The empty
// text gives no pieces.
TextList SplitText(std::string_view text, std::string_view separator);

// The leading integer of a text: white space skipped, an optional sign, then
// digits; a real number is truncated toward zero; 0 when there is none. A
// value beyond the range of long long gives the range's end (saturates).
long long IntegerValue(std::string_view text);
// a + b, held at the ends of the range instead of overflowing (numbers read
// with IntegerValue may be anywhere in it).
inline long long AddSaturating(long long a, long long b) {
    long long sum;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<long long>::max() : std::numeric_limits<long long>::min();
}

// The text up to its first zero byte (how a byte array is read as a text).
Text CutAtZero(std::string_view bytes);

}  // namespace vidmora
