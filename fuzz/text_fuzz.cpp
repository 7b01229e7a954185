// Text extraction and percent coding on any bytes: the first byte picks the
// markers' lengths, the rest is split into the source and the two markers.
#include <cstdint>
#include <string_view>

#include "text/percent_coding.h"
#include "text/text.h"
#include "text/text_between.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vidmora;
    if (size == 0) return 0;
    std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t leftLength = std::min<std::size_t>(data[0] & 0x0F, input.size());
    const std::string_view left = input.substr(0, leftLength);
    input.remove_prefix(leftLength);
    const std::size_t rightLength = std::min<std::size_t>(data[0] >> 4, input.size());
    const std::string_view right = input.substr(0, rightLength);
    input.remove_prefix(rightLength);

    TextBetween(input, left, right);
    TextList all;
    TextBetween(input, left, right, BetweenMode::kAll, &all, LetterCase::kMatch);
    PercentDecode(input);
    PercentDecodeUtf8(input);
    const Text encoded = PercentEncodeUtf8(input);
    PercentDecodeUtf8(encoded);
    const Text every = PercentEncodeEveryByte(input);
    // Every byte written as %XX comes back as it was.
    if (PercentDecode(every) != input) __builtin_trap();
    IntegerValue(input);
    SplitText(input, left.empty() ? std::string_view("|") : left);
    return 0;
}
