// Picking a value out of a page, a server answer or a player line: the text
// between a left and a right marker, once or for every occurrence.
//
// The markers are regular-expression text (Perl syntax), inserted as they
// stand, so every marker passed here must be free of metacharacters unless a
// pattern is meant. Letter case is ignored unless asked for. Stateless; safe
// from any thread.
#pragma once

#include <string_view>

#include "text/text.h"

namespace vidmora {

enum class BetweenMode {
    kFirst = 0,  // the text between the first left marker and the nearest right one after it
    kAll = 1,    // every non-overlapping occurrence, appended to the caller's list
};

enum class LetterCase { kIgnore, kMatch };

// First-match mode gives the text found (possibly empty) or "" when there is
// none. All-occurrences mode appends each found text to `results` (which is
// not emptied first; it may be null to only count) and gives the number of
// matches as a decimal text, "0" when there is none. An empty source or
// marker gives "" and leaves the list alone; a pattern that does not compile
// gives "" in the first mode and "0" in the other.
Text TextBetween(std::string_view source, std::string_view left, std::string_view right,
                 BetweenMode mode = BetweenMode::kFirst, TextList* results = nullptr,
                 LetterCase letter_case = LetterCase::kIgnore);

}  // namespace vidmora
