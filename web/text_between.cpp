#include "web/text_between.h"

#include <boost/regex.hpp>

#include <stdexcept>
#include <vector>

namespace vidmora {

Text TextBetween(std::string_view source, std::string_view left, std::string_view right,
                 BetweenMode mode, TextList* results, LetterCase letter_case) {
    if (source.empty() || left.empty() || right.empty()) return {};
    const bool all = mode == BetweenMode::kAll;
    const Text nothing = all ? "0" : "";

    std::string pattern;
    pattern.reserve(left.size() + right.size() + 16);
    pattern.append(left).append("([\\s\\S]*?)").append(right);

    boost::regex::flag_type flags = boost::regex::perl;
    if (letter_case == LetterCase::kIgnore) flags |= boost::regex::icase;

    const char* begin = source.data();
    const char* end = begin + source.size();
    try {
        const boost::regex expression(pattern, flags);
        if (!all) {
            boost::cmatch match;
            if (!boost::regex_search(begin, end, match, expression)) return nothing;
            return match[1].str();
        }
        // Gathered first and appended only when the whole scan succeeded, so a
        // scan that gives up half way leaves the caller's list as it was.
        std::vector<Text> found;
        for (boost::cregex_iterator it(begin, end, expression), last; it != last; ++it) {
            found.push_back((*it)[1].str());
        }
        if (results) {
            for (auto& item : found) results->Add(std::move(item));
        }
        return std::to_string(found.size());
    } catch (const std::exception&) {
        // A marker that is not a valid pattern, or a search the engine gave up
        // on as too complex: nothing found.
        return nothing;
    }
}

}  // namespace vidmora
