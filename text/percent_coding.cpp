/*
 * Decodes and encodes %XX escapes. The UTF-8 variants also convert between GBK and the UTF-8 bytes
 * that go on the wire.
 */
#include "text/percent_coding.h"

#include "text/encoding.h"
#include "text/hex.h"

namespace vidmora {

Text PercentDecode(std::string_view text) {
    Text out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Missing characters past the end count as non-digits.
        int high = i + 1 < text.size() ? HexDigitValue(text[i + 1]) : -1;
        int low = i + 2 < text.size() ? HexDigitValue(text[i + 2]) : -1;
        if (high >= 0 && low >= 0) {
            out += static_cast<char>(high * 16 + low);
        } else {
            // Not an escape: keep what stands there rather than invent a byte.
            out.append(text.substr(i, 3));
        }
        // The walk always steps three bytes from a "%". For example, "%%41" keeps "%%4" and then
        // "1", and never decodes the %41 inside it.
        i += 2;
    }
    return out;
}

// Bytes that are not valid UTF-8 become U+FFFD and are then written to GBK as "?".
Text PercentDecodeUtf8(std::string_view text) { return Utf8ToGbkText(PercentDecode(text)); }

Text PercentEncodeUtf8(std::string_view gbk_text) { return PercentEncodeEveryByte(GbkToUtf8(gbk_text)); }

Text PercentEncodeEveryByte(std::string_view bytes) {
    Text out;
    out.reserve(bytes.size() * 3);
    // Letters, digits and unreserved characters are escaped like every other byte.
    for (unsigned char byte : bytes) AppendPercentEscape(out, byte);
    return out;
}

void AppendPercentEscape(Text& out, unsigned char byte) {
    out += '%';
    AppendHexByte(out, byte);
}

}  // namespace vidmora
