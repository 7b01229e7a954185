/*
 * Turns the line-based catalogue text into a Catalogue whose entries each keep the line they came
 * from. ParseCatalogue walks the text line by line, skips blank and "#" lines, splits each line
 * with SplitCatalogueWords and checks the word count and values its directive needs; a line it
 * cannot use becomes a numbered warning instead of an error. "name" lines are reread from the raw
 * text with RestAfterWords so their spacing survives.
 */
#include "server/catalogue.h"

#include <charconv>

namespace vidmora::server {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

// from_chars takes no leading "+", and the end check rejects trailing text, so "2x" gives nothing,
// as does any value outside low..high.
std::optional<int> SmallNumber(std::string_view text, int low, int high) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

// The text after the first `skip` words of a line, trimmed: the name of a
// "name" line keeps its inner spaces as written.
std::string_view RestAfterWords(std::string_view line, int skip) {
    // Words are skipped exactly as SplitCatalogueWords reads them, so with skip 2 the line name "a
    // b.mkv"  My  Film leaves "My  Film" with its double space.
    std::size_t i = 0;
    for (int w = 0; w < skip; ++w) {
        while (i < line.size() && IsSpace(line[i])) ++i;
        if (i < line.size() && line[i] == '"') {
            std::size_t close = line.find('"', i + 1);
            i = close == std::string_view::npos ? line.size() : close + 1;
        } else {
            while (i < line.size() && !IsSpace(line[i])) ++i;
        }
    }
    std::string_view rest = Trim(line.substr(std::min(i, line.size())));
    // A rest written wholly in quotes loses just its outer pair.
    if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') rest = rest.substr(1, rest.size() - 2);
    return rest;
}

}  // namespace

std::vector<std::string> SplitCatalogueWords(std::string_view line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsSpace(line[i])) ++i;
        if (i >= line.size()) break;
        std::string word;
        // Quotes group only at the start of a word: a"b stays one word with its quote, while "a"b
        // gives two words, a and b.
        if (line[i] == '"') {
            std::size_t close = line.find('"', i + 1);
            // An unclosed quote takes the rest of the line as one word; i then passes the end and
            // the loop stops.
            if (close == std::string_view::npos) close = line.size();
            word.assign(line.substr(i + 1, close - i - 1));
            i = close + 1;
        } else {
            while (i < line.size() && !IsSpace(line[i])) word += line[i++];
        }
        words.push_back(std::move(word));
    }
    return words;
}

Catalogue ParseCatalogue(std::string_view text, std::vector<std::string>* warnings) {
    Catalogue catalogue;
    auto warn = [&](int line, const std::string& what) {
        if (warnings) warnings->push_back("line " + std::to_string(line) + ": " + what);
    };
    // Every line is counted, blank and comment lines too, so warning numbers match the file.
    int number = 0;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        // A last line without a newline is still read, and a trailing newline adds no empty line;
        // Trim also drops a carriage return, so CRLF text reads the same.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        std::string_view line = Trim(raw);
        if (line.empty() || line.front() == '#') continue;
        std::vector<std::string> w = SplitCatalogueWords(line);
        // A line that passed the checks above starts with a non-space character, so the split
        // always yields at least one word here.
        const std::string& key = w[0];
        auto need = [&](std::size_t words) {
            if (w.size() == words) return true;
            // need counts the directive itself: need(3) accepts two values and otherwise warns
            // that the directive takes 2.
            warn(number, "\"" + key + "\" takes " + std::to_string(words - 1) + " values");
            return false;
        };
        if (key == "version") {
            if (need(3)) {
                catalogue.version = w[1];
                catalogue.updateAddress = w[2];
            }
        } else if (key == "update") {
            if (need(3)) {
                if (w[1].empty() || w[1].front() != '/')
                    warn(number, "an update path begins with \"/\"");
                else
                    catalogue.updates.push_back({w[1], w[2], number});
            }
        } else if (key == "banner") {
            if (need(3)) catalogue.banners.push_back({w[1], w[2], number});
        } else if (key == "recommend") {
            if (need(2)) catalogue.recommended.push_back({w[1], number});
        } else if (key == "name") {
            // The name comes from the raw line, not the split words, so inner spaces survive; with
            // fewer than three words it is empty and warned about.
            std::string_view name = w.size() >= 3 ? RestAfterWords(line, 2) : std::string_view();
            if (name.empty())
                warn(number, "\"name\" takes an item and a name");
            else
                catalogue.names.push_back({w[1], std::string(name), number});
        } else if (key == "transcoding") {
            if (need(2)) catalogue.transcoding.push_back({w[1], number});
        } else if (key == "list") {
            if (!need(3)) continue;
            if (w[2] == "spaced")
                catalogue.listForms.push_back({w[1], ListForm::kSpaced, number});
            else if (w[2] == "compact")
                catalogue.listForms.push_back({w[1], ListForm::kCompact, number});
            else
                warn(number, "a list is \"spaced\" or \"compact\"");
        } else if (key == "quality") {
            if (!need(4)) continue;
            // Only 1, 2 or 3 are accepted, so "quality x 4 f" or "quality x two f" is warned about
            // and skipped.
            if (auto q = SmallNumber(w[2], 1, 3))
                catalogue.qualities.push_back({w[1], *q, w[3], number});
            else
                warn(number, "a quality is 1, 2 or 3");
        } else if (key == "qualities") {
            if (!need(3)) continue;
            if (auto n = SmallNumber(w[2], 1, 3))
                catalogue.qualityCounts.push_back({w[1], *n, number});
            else
                warn(number, "a play answer has 1, 2 or 3 qualities");
        } else {
            // Unknown keys, an empty quoted first word included, are warned about and ignored.
            warn(number, "unknown directive \"" + key + "\"");
        }
    }
    return catalogue;
}

}  // namespace vidmora::server
