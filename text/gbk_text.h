// Character-aware helpers for GBK texts: a byte from 0x81 to 0xFE starts a
// double-byte character whose second byte may look like ASCII ("|", letters),
// so walks that test ASCII bytes must step over whole characters.
// Stateless; safe from any thread.
#pragma once

#include <string_view>

#include "text/text.h"

namespace vidmora {

// Whether the byte starts a GBK double-byte character.
inline bool IsGbkLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Upper-cases the ASCII letters that stand as characters of their own.
Text UpperAscii(std::string_view text);

// Removes every half-width space and every full-width space (A1 A1).
Text RemoveSpaces(std::string_view text);


// Splits at every separator byte that stands as a character of its own; an
// empty piece at the very end is dropped, the empty text gives no pieces.
TextList SplitGbk(std::string_view text, char separator);

}  // namespace vidmora
