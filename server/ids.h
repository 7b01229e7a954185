// Identifiers the server hands out: 40 upper-case hexadecimal digits.
// Stateless; safe from any thread.
#pragma once

#include <string>
#include <string_view>

// Letter case and percent coding of ids and addresses come from the text
// library.
#include "text/letter_case.h"
#include "text/percent_coding.h"

namespace vidmora::server {

// SHA-1 of the bytes, as 40 upper-case hexadecimal digits.
std::string Sha1Hex(std::string_view bytes);

// Upper-case hexadecimal of raw bytes.
std::string HexUpper(std::string_view bytes);

// True when the text is exactly `length` hexadecimal digits (either case).
bool IsHex(std::string_view text, std::size_t length);

}  // namespace vidmora::server
