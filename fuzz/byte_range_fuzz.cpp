// A Range and an If-Range header against a body size, as the HTTP side
// reads them: the first eight bytes give the size, the rest is the Range
// header, then (after a newline) the If-Range header. What is chosen must
// lie inside the body.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "server/byte_range.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vidmora::server;
    std::uint64_t body = 0;
    if (size >= sizeof body) {
        std::memcpy(&body, data, sizeof body);
        data += sizeof body;
        size -= sizeof body;
    }
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = text.find('\n');
    const std::string_view range = text.substr(0, newline);
    const std::string_view if_range = newline == std::string_view::npos ? "" : text.substr(newline + 1);
    for (std::uint64_t length : {body, body % 100000, std::uint64_t{0}}) {
        const RangeChoice choice = ChooseRange(range, length);
        switch (choice.verdict) {
            case RangeVerdict::kWhole:
                if (choice.span.first != 0 || choice.span.length != length) __builtin_trap();
                break;
            case RangeVerdict::kPart:
                if (choice.span.length == 0 || choice.span.first >= length ||
                    choice.span.length > length - choice.span.first)
                    __builtin_trap();
                break;
            case RangeVerdict::kUnsatisfiable:
                break;
        }
    }
    IfRangeHolds(if_range, {"\"1-2-3\"", "Thu, 01 Jan 1970 00:00:00 GMT"});
    IfRangeHolds(if_range, {});
    return 0;
}
