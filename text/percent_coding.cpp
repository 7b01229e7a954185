#include "text/percent_coding.h"

#include "text/encoding.h"

namespace vidmora {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

Text PercentDecode(std::string_view text) {
    Text out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
        int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
        if (high >= 0 && low >= 0) {
            out += static_cast<char>(high * 16 + low);
        } else {
            // Not an escape: keep what stands there rather than invent a byte.
            out.append(text.substr(i, 3));
        }
        i += 2;
    }
    return out;
}

Text PercentDecodeUtf8(std::string_view text) { return Utf8ToGbkText(PercentDecode(text)); }

Text PercentEncodeUtf8(std::string_view gbk_text) { return PercentEncodeEveryByte(GbkToUtf8(gbk_text)); }

Text PercentEncodeEveryByte(std::string_view bytes) {
    Text out;
    out.reserve(bytes.size() * 3);
    for (unsigned char byte : bytes) AppendPercentEscape(out, byte);
    return out;
}

void AppendPercentEscape(Text& out, unsigned char byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

}  // namespace vidmora
