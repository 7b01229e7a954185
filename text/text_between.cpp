#include "text/text_between.h"

#include <boost/regex.hpp>

#include <locale>
#include <stdexcept>
#include <vector>

namespace vidmora {
namespace {

bool IsPlainText(std::string_view marker) {
    return marker.find_first_of("\\^$.|?*+()[]{}") == std::string_view::npos;
}

// Where the last occurrence of a plain marker ends, letter case folded as the
// regular-expression engine folds it; 0 when there is none.
std::size_t EndOfLast(std::string_view source, std::string_view marker, LetterCase letter_case) {
    const auto& ctype = std::use_facet<std::ctype<char>>(std::locale());
    auto same = [&](char a, char b) {
        return letter_case == LetterCase::kMatch ? a == b : ctype.tolower(a) == ctype.tolower(b);
    };
    for (std::size_t start = source.size() - marker.size() + 1; start-- > 0;) {
        if (std::equal(marker.begin(), marker.end(), source.begin() + start, same)) return start + marker.size();
    }
    return 0;
}

// The patterns compiled last on this thread. Callers cut many small texts
// with the same few marker pairs (every row of a result page), and compiling
// costs more than searching a row.
const boost::regex& CompiledPattern(const std::string& pattern, boost::regex::flag_type flags) {
    struct Entry {
        std::string pattern;
        boost::regex::flag_type flags;
        boost::regex expression;
    };
    constexpr std::size_t kKept = 16;
    thread_local std::vector<Entry> kept;
    thread_local std::size_t next = 0;
    for (const Entry& entry : kept) {
        if (entry.flags == flags && entry.pattern == pattern) return entry.expression;
    }
    boost::regex expression(pattern, flags);  // throws for a pattern that does not compile
    if (kept.size() < kKept) {
        kept.push_back({pattern, flags, std::move(expression)});
        return kept.back().expression;
    }
    Entry& slot = kept[next];
    next = (next + 1) % kKept;
    slot = {pattern, flags, std::move(expression)};
    return slot.expression;
}

}  // namespace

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
    if (IsPlainText(left) && IsPlainText(right) && right.size() <= source.size()) {
        // No match can reach past the last right marker. Without this bound a
        // page with many left markers and no right marker after them costs
        // time growing with the square of its length (seconds for 1 MB).
        std::size_t bound = EndOfLast(source, right, letter_case);
        if (bound == 0) return nothing;
        end = begin + bound;
    }
    try {
        const boost::regex& expression = CompiledPattern(pattern, flags);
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
