// ASCII letters compared and converted without regard to case, as header
// names, schemes, host names and executable names are. Bytes outside ASCII
// (GBK) are never changed and compare only with themselves, whatever the
// program's locale. A search for an ASCII marker in GBK text is safe here;
// changing the case of GBK text, whose second bytes may be ASCII letters, is
// UpperAscii's work (gbk_text.h). Stateless; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace vidmora {

bool EqualIgnoringCase(std::string_view a, std::string_view b);
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix);
bool ContainsIgnoringCase(std::string_view text, std::string_view part);

std::string AsciiLower(std::string_view text);
std::string AsciiUpper(std::string_view text);

}  // namespace vidmora
