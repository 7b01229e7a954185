// Conversions between the program's code page (GBK, code page 936), UTF-8
// and UTF-16. Web pages, URL values and X11/Pango speak UTF-8; the toolkit
// keeps UTF-16; everything else is GBK.
//
// None of them fails: invalid UTF-8 becomes U+FFFD, a character GBK cannot
// hold becomes "?" (the code page's default character), invalid GBK becomes
// U+FFFD. Stateless; safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "text/text.h"

namespace vidmora {

// GBK text to UTF-8 bytes, without a terminating zero.
ByteArray GbkToUtf8(std::string_view gbk);
// UTF-8 bytes to UTF-16 little-endian bytes (two per code unit).
ByteArray Utf8ToUtf16(std::string_view utf8);
// UTF-8 bytes to GBK bytes of exactly the converted length (zeros kept).
ByteArray Utf8ToGbkBytes(std::string_view utf8);
// UTF-8 bytes to a GBK text: like Utf8ToGbkBytes, then cut at the first zero.
Text Utf8ToGbkText(std::string_view utf8);

// UTF-16 as a native string, for code that works on code units.
std::u16string Utf8ToU16(std::string_view utf8);
std::string U16ToUtf8(std::u16string_view utf16);
std::u16string GbkToU16(std::string_view gbk);
Text U16ToGbk(std::u16string_view utf16);

// Appends one code point as UTF-8.
void AppendUtf8(std::string& out, char32_t code_point);

// The GBK form of a UTF-8 literal from our own sources, e.g. Gbk("首页展示").
// Source files stay UTF-8; this is the one way Chinese literals become GBK.
Text Gbk(std::string_view utf8_literal);

}  // namespace vidmora
