/*
 * Builds the texts the server sends on its link, before scrambling: home data, play addresses,
 * redirect answers and subfile lists. Home data frames its values with letter markers, so each
 * value first passes through DefuseHomeMarkers (GBK text) or DefuseAddressMarkers (addresses).
 * Each of these changes the first marker occurrence it finds and starts over until a pass finds
 * none. Subfile lists come in a spaced form with percent-encoded UTF-8 names and a compact form
 * with GBK names, and both stop at kMaxListedFiles rows. Zero bytes are dropped from the home data
 * and from compact lists as a last step.
 */
#include "server/answers.h"

#include <algorithm>
#include <array>

#include "server/ids.h"
#include "text/encoding.h"

namespace vidmora::server {
namespace {

// These are the field delimiters of the home data, kept in lower case because they are matched
// against an AsciiLower copy of the text.
constexpr std::array<std::string_view, 10> kHomeMarkers = {"bber", "bbeq", "dkc", "dkw", "tz",
                                                           "jz",   "sym",  "syc", "syd", "syz"};

// The byte positions of a GBK text that start a character, so that a lone
// ASCII letter can be told from the second byte of a double-byte character.
std::vector<bool> CharacterStarts(std::string_view gbk) {
    std::vector<bool> starts(gbk.size(), false);
    for (std::size_t i = 0; i < gbk.size();) {
        starts[i] = true;
        unsigned char c = static_cast<unsigned char>(gbk[i]);
        // A byte from 0x81 to 0xFE leads a two-byte character, and the byte after it is skipped; a
        // lead byte at the very end counts alone. For "A", B0, A1, "b", the starts are true, true,
        // false, true.
        i += (c >= 0x81 && c <= 0xFE && i + 1 < gbk.size()) ? 2 : 1;
    }
    return starts;
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A text that goes into JSON between double quotes.
std::string JsonSafe(std::string_view text) {
    std::string out;
    for (char c : text) {
        // Quotes and backslashes are replaced rather than escaped, and control bytes become
        // spaces, so the value needs no JSON escaping at all.
        if (c == '"') out += '\'';
        else if (c == '\\') out += '/';
        else if (static_cast<unsigned char>(c) < 0x20) out += ' ';
        else out += c;
    }
    return out;
}

std::string NoZeros(std::string text) {
    // A zero byte would end the client's zero-terminated read early, so each one is dropped.
    std::erase(text, '\0');
    return text;
}

}  // namespace

std::string ExpandAddress(std::string_view address, std::string_view http_base) {
    if (address.starts_with("$HTTP")) return std::string(http_base) + std::string(address.substr(5));
    return std::string(address);
}

std::string DefuseHomeMarkers(std::string_view gbk_value) {
    std::string text(gbk_value);
    // Each pass changes one occurrence and then starts over, because a replacement lengthens the
    // text and shifts the byte positions, so both the lowered copy and the character starts must
    // be computed again.
    for (bool changed = true; changed;) {
        changed = false;
        std::string lower = AsciiLower(text);
        std::vector<bool> starts = CharacterStarts(text);
        for (std::string_view marker : kHomeMarkers) {
            std::size_t at = lower.find(marker);
            if (at == std::string::npos) continue;
            // This walks back from the marker's last byte and takes the first letter that starts a
            // character. An ASCII letter is never a lead byte, so the marker's last letter always
            // qualifies.
            for (std::size_t i = at + marker.size(); i-- > at;) {
                if (starts[i] && IsAsciiLetter(text[i])) {
                    // GBK's full-width Latin letters lie in row A3, at the ASCII code plus 0x80.
                    // "R" (0x52) becomes A3 D2, so "bber" turns into "bbe" followed by a
                    // full-width R and no longer matches.
                    char full[2] = {static_cast<char>(0xA3), static_cast<char>(text[i] + 0x80)};
                    text.replace(i, 1, full, 2);
                    changed = true;
                    break;
                }
            }
            if (changed) break;
        }
    }
    return text;
}

// An address keeps working when a letter of its path or query is written as
// %XX; its host cannot be changed and is left as it stands.
std::string DefuseAddressMarkers(std::string_view address) {
    std::string text(address);
    std::size_t scheme = text.find("://");
    // The path starts at the first "/" after "://", or at the first "/" anywhere when the address
    // has no scheme. An address without a path comes back as it stands.
    std::size_t path_start = text.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    if (path_start == std::string::npos) return text;
    for (bool changed = true; changed;) {
        changed = false;
        std::string lower = AsciiLower(text);
        for (std::string_view marker : kHomeMarkers) {
            // Only the first occurrence at or after the path start is handled in a pass; the loop
            // always breaks, and the next pass searches the lengthened text again.
            for (std::size_t at = lower.find(marker, path_start); at != std::string::npos;
                 at = lower.find(marker, at + 1)) {
                std::size_t last = at + marker.size() - 1;
                // The marker's last byte is replaced by its percent code, so that marker no longer
                // reads as one in the path or query.
                text.replace(last, 1, PercentEncodeEveryByte(text.substr(last, 1)));
                changed = true;
                break;
            }
            if (changed) break;
        }
    }
    return text;
}

std::string BuildHomeData(const Library& library, std::string_view http_base) {
    std::string out = Gbk("首页展示") + "\r\n";
    // The version line appears only when the library has a version: "bber", the version, "|", the
    // update address, then "bbeq".
    if (library.Version()) {
        out += "bber" + DefuseHomeMarkers(Utf8ToGbkText(*library.Version())) + "|" +
               DefuseAddressMarkers(ExpandAddress(library.UpdateAddress(), http_base)) + "bbeq\r\n";
    }
    for (std::size_t i = 0; i < library.Banners().size(); ++i) {
        const Banner& banner = library.Banners()[i];
        // A banner whose image is held as media is served from http_base/banner/N, where N counts
        // from 1 in banner order; any other banner's configured image address is expanded instead.
        std::string image = banner.imageMedia
                                ? std::string(http_base) + "/banner/" + std::to_string(i + 1)
                                : ExpandAddress(banner.imageAddress, http_base);
        out += "dkc" + DefuseAddressMarkers(ExpandAddress(banner.link, http_base)) + "dkw";
        out += "tz" + DefuseAddressMarkers(image) + "jz\r\n";
    }
    // Each recommended item gets one line: its GBK name between syM and syC, then its id between
    // syD and syZ.
    for (std::size_t index : library.Recommended()) {
        const Item& item = library.ItemAt(index);
        out += "syM" + DefuseHomeMarkers(Utf8ToGbkText(item.name)) + "syC";
        out += "syD" + item.id + "syZ\r\n";
    }
    return NoZeros(std::move(out));
}

std::string BuildPlayAnswer(const PlayableFile& file, std::string_view http_base, const RedirectSigner& signer) {
    if (file.transcoding) return "|";
    // The answer has one address per entry of file.qualities.
    return BuildAddressesAnswer(file.gcid, static_cast<int>(file.qualities.size()), http_base, signer);
}

std::string PlayPath(std::string_view gcid, int quality) {
    // The GCID goes out in upper case, so "ab12" with quality 2 gives "/play/AB12/2".
    return "/play/" + AsciiUpper(gcid) + "/" + std::to_string(quality);
}

std::string BuildAddressesAnswer(std::string_view gcid, int qualities, std::string_view http_base,
                                 const RedirectSigner& signer) {
    std::string out;
    // Qualities are numbered from 1, so a count of zero or less gives an empty answer. Two
    // qualities give "A1|A2", where each address is the base followed by the signer's path.
    for (int q = 1; q <= qualities; ++q) {
        if (q > 1) out += '|';
        out += std::string(http_base) + signer.SignedPath(PlayPath(gcid, q));
    }
    return out;
}

std::string BuildRedirectPlayAnswer(std::string_view address, std::string_view key, std::string_view http_base) {
    // Every byte encoded: the answer then holds no tag, no "|" and nothing
    // that could end it early, whatever the address says.
    return std::string(http_base) + "/go?to=" + PercentEncodeEveryByte(address) + "&key=" + std::string(key);
}

namespace {

std::vector<ListEntry> Entries(const Library& library, const Item& item) {
    std::vector<ListEntry> entries;
    for (std::size_t index : item.playables) {
        // The loop stops at kMaxListedFiles and keeps the first files in the item's order; each
        // file's size comes from its media.
        if (entries.size() == kMaxListedFiles) break;
        const PlayableFile& p = library.Playable(index);
        entries.push_back({p.name, p.gcid, library.Media(p.media).size});
    }
    return entries;
}

}  // namespace

std::string BuildSpacedList(const std::vector<ListEntry>& entries) {
    std::string out = "{\"resp\": {\"subfile_list\": [";
    // The cap applies here as well, and each row's "index" is its position in this list, counting
    // from 0.
    for (std::size_t i = 0; i < std::min(entries.size(), kMaxListedFiles); ++i) {
        const ListEntry& e = entries[i];
        if (i > 0) out += ", ";
        // The name is made JSON-safe first and then every byte is percent-encoded, so no raw
        // non-ASCII byte reaches the spaced form.
        out += "{\"name\": \"" + PercentEncodeEveryByte(JsonSafe(e.name)) + "\", ";
        out += "\"gcid\": \"" + e.gcid + "\", ";
        out += "\"file_size\": " + std::to_string(e.size) + ", ";
        out += "\"index\": " + std::to_string(i) + "}";
    }
    out += "], \"ret\": 0}, \"tag\": \"vidmora\"}";
    return out;
}

std::string BuildCompactList(const std::vector<ListEntry>& entries) {
    std::string out = "{\"resp\":{\"subfile_list\":[";
    for (std::size_t i = 0; i < std::min(entries.size(), kMaxListedFiles); ++i) {
        const ListEntry& e = entries[i];
        if (i > 0) out += ",";
        // Here the JSON-safe UTF-8 name is converted to GBK instead of being percent-encoded.
        out += "{\"name\":\"" + Utf8ToGbkText(JsonSafe(e.name)) + "\",";
        out += "\"gcid\":\"" + e.gcid + "\",";
        out += "\"file_size\":" + std::to_string(e.size) + ",";
        out += "\"index\":" + std::to_string(i) + "}";
    }
    out += "],\"ret\":0},\"tag\":\"vidmorac\"}";
    return NoZeros(std::move(out));
}

std::string BuildSpacedList(const Library& library, const Item& item) { return BuildSpacedList(Entries(library, item)); }

std::string BuildCompactList(const Library& library, const Item& item) {
    return BuildCompactList(Entries(library, item));
}

std::string BuildSubfileList(const Library& library, const Item& item) {
    // ListForm::kCompact picks the compact form; every other form gets the spaced one.
    return item.listForm == ListForm::kCompact ? BuildCompactList(library, item)
                                               : BuildSpacedList(library, item);
}

// This has the spaced form's layout and tag, with an empty file list.
std::string BuildUnknownItemAnswer() { return "{\"resp\": {\"subfile_list\": [], \"ret\": 0}, \"tag\": \"vidmora\"}"; }

}  // namespace vidmora::server
