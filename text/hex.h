// Hexadecimal digits: the one place the client and the server write bytes
// as hex and read them back (percent escapes, info-hashes, item ids, the
// update key). Stateless; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vidmora {

// Every byte as two upper-case digits.
std::string HexEncode(std::string_view bytes);
// One byte as two upper-case digits, added to `out`.
void AppendHexByte(std::string& out, unsigned char byte);
// The value of one digit (either case), or -1 when `c` is not one.
int HexDigitValue(char c);
// The bytes of an even run of digits (either case); nothing when the length
// is odd or a character is not a digit.
std::optional<std::string> HexDecode(std::string_view hex);

}  // namespace vidmora
