#include "toolkit/controls/gif_delays.h"

#include <algorithm>
#include <cstring>

namespace vidmora::toolkit {

namespace {

// Skips a chain of data sub-blocks; false when the stream ends first.
bool SkipSubBlocks(std::span<const std::uint8_t> b, std::size_t& pos) {
    while (pos < b.size()) {
        std::size_t len = b[pos++];
        if (len == 0) return true;
        pos += len;
    }
    return false;
}

}  // namespace

std::vector<int> GifFrameDelays(std::span<const std::uint8_t> b) {
    std::vector<int> delays;
    if (b.size() < 13 || std::memcmp(b.data(), "GIF8", 4) != 0) return delays;
    std::size_t pos = 13;
    if (b[10] & 0x80) pos += 3u << ((b[10] & 7) + 1);  // global colour table
    int pending = -1;                                    // the delay for the next image
    bool any = false;
    while (pos < b.size()) {
        std::uint8_t kind = b[pos++];
        if (kind == 0x3B) break;  // trailer
        if (kind == 0x21) {
            if (pos >= b.size()) break;
            std::uint8_t label = b[pos++];
            // Graphic control extension: size 4, flags, delay (little-endian), ...
            if (label == 0xF9 && pos + 4 < b.size() && b[pos] == 4) {
                pending = b[pos + 2] | (b[pos + 3] << 8);
                any = true;
            }
            if (!SkipSubBlocks(b, pos)) break;
        } else if (kind == 0x2C) {
            if (pos + 9 > b.size()) break;
            std::uint8_t packed = b[pos + 8];
            pos += 9;
            if (packed & 0x80) pos += 3u << ((packed & 7) + 1);  // local colour table
            ++pos;                                              // LZW minimum code size
            delays.push_back(pending);
            pending = -1;
            if (!SkipSubBlocks(b, pos)) break;
        } else {
            break;
        }
    }
    if (!any) delays.clear();
    return delays;
}

}  // namespace vidmora::toolkit
