// Identifiers the server hands out: 40 upper-case hexadecimal digits.
// Stateless; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace vidmora::server {

// SHA-1 of the bytes, as 40 upper-case hexadecimal digits.
std::string Sha1Hex(std::string_view bytes);

// Upper-case hexadecimal of raw bytes.
std::string HexUpper(std::string_view bytes);

// True when the text is exactly `length` hexadecimal digits (either case).
bool IsHex(std::string_view text, std::size_t length);

// ASCII upper case; other bytes unchanged.
std::string AsciiUpper(std::string_view text);
std::string AsciiLower(std::string_view text);

// Every byte as %XX: the encoded text holds no letter that a marker search
// could find, no "|", no space and no quote.
std::string PercentEncodeEveryByte(std::string_view bytes);

}  // namespace vidmora::server
