// Percent coding of URL values. Stateless; safe from any thread.
#pragma once

#include <string_view>

#include "text/text.h"

namespace vidmora {

// Undoes %XX escapes byte by byte; "+" stays "+", and no code page changes.
// A "%" not followed by two hexadecimal digits is kept as it stands, and the
// walk still steps over the two bytes after it.
Text PercentDecode(std::string_view text);
// PercentDecode, then the bytes read as UTF-8 and converted to GBK.
Text PercentDecodeUtf8(std::string_view text);
// The text's UTF-8 bytes, every one of them written as %XX (upper case).
Text PercentEncodeUtf8(std::string_view gbk_text);

// Every byte written as %XX (upper case), whatever it is: the result holds
// no letter a marker search could find, no "|", no space and no quote.
Text PercentEncodeEveryByte(std::string_view bytes);

// One byte as %XX (upper case), added to `out`.
void AppendPercentEscape(Text& out, unsigned char byte);

}  // namespace vidmora
