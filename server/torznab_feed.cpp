/*
 * Parses a Torznab answer with libxml2 into TorznabItems and builds search rows from them.
 * ReadTorznabFeed checks the root (an error document, or an rss root with a channel), takes the
 * result total from a namespaced response element and reads each item through ReadItem, which
 * gathers title, size, seeders, hash, magnet link and .torrent address from its children. HashText
 * brings hashes in hex or base 32 to 40 upper-case hex digits, both from infohash attributes and
 * from magnet links split by MagnetParts. Trackers from kept items' magnets join one deduplicated,
 * capped list that RowOfItem uses for items whose magnet names none.
 */
#include "server/torznab_feed.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <memory>
#include <mutex>

#include "server/ids.h"

namespace vidmora::server {
namespace {

// Lets unique_ptr free the parsed document on every return path of ReadTorznabFeed.
struct XmlDocDeleter {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDoc = std::unique_ptr<xmlDoc, XmlDocDeleter>;

// A title longer than this is cut (at a character's start): no row needs more.
constexpr std::size_t kMaxTitleBytes = 512;

// Matches element nodes by local name only, case-sensitively; the namespace is not checked, so
// callers that care test node->ns themselves.
bool Named(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// The joined text of the node and all its descendants, copied before libxml2's buffer is freed;
// empty when libxml2 gives none.
std::string Content(const xmlNode* node) {
    xmlChar* text = xmlNodeGetContent(node);
    if (!text) return {};
    std::string out(reinterpret_cast<const char*>(text));
    xmlFree(text);
    return out;
}

// A missing attribute and an empty one read the same.
std::string Attribute(const xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value) return {};
    std::string out(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return out;
}

// Strips only ASCII space, tab, CR and LF; other Unicode spaces stay.
std::string Trimmed(std::string_view text) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// Parses the whole trimmed text or nothing: " 42 " gives 42, but "42 MB", an empty text or a value
// out of the type's range gives no value; unsigned types also refuse a leading minus.
template <typename Number>
std::optional<Number> NumberIn(std::string_view text) {
    std::string trimmed = Trimmed(text);
    Number value{};
    auto [end, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    if (ec != std::errc() || end != trimmed.data() + trimmed.size()) return std::nullopt;
    return value;
}

// Control characters would break a row; a title is one line.
std::string CleanTitle(std::string_view text) {
    // After trimming, every byte below 0x20 and DEL becomes a space; bytes of 0x80 and above pass,
    // so UTF-8 survives.
    std::string out;
    for (char c : Trimmed(text)) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
    if (out.size() > kMaxTitleBytes) {
        // Backs up over UTF-8 continuation bytes (10xxxxxx) so no character is split: a 3-byte
        // character starting at byte 511 makes out[512] a continuation byte, and the title ends at
        // 511 bytes.
        std::size_t cut = kMaxTitleBytes;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    return out;
}

// The prefix must already be lower case: only the text is lowered before comparing.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && AsciiLower(std::string(text.substr(0, prefix.size()))) == prefix;
}

bool WebAddress(std::string_view text) { return StartsWithNoCase(text, "http://") || StartsWithNoCase(text, "https://"); }

// A hash as 40 hex digits or 32 base-32 letters, as 40 upper-case hex digits.
std::string HashText(std::string_view text) {
    // Forty hex digits pass through upper-cased.
    if (IsHex(text, 40)) return AsciiUpper(std::string(text));
    if (text.size() != 32) return {};
    std::string raw;
    // Base 32 (A-Z then 2-7, either case) is read five bits at a time; whenever eight or more are
    // pending, the top eight become a byte. 32 letters give 160 bits, the 20 bytes of a SHA-1;
    // older bits left in buffer are masked off by & 0xFF.
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        int value = c >= 'A' && c <= 'Z' ? c - 'A' : c >= 'a' && c <= 'z' ? c - 'a' : c >= '2' && c <= '7' ? c - '2' + 26 : -1;
        // Any character outside the alphabet rejects the whole text.
        if (value < 0) return {};
        buffer = (buffer << 5) | static_cast<unsigned>(value);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            raw += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return HexUpper(raw);
}

// The "key=value" parts of a magnet link, values as written (still
// percent-coded).
std::vector<std::pair<std::string, std::string>> MagnetParts(std::string_view magnet) {
    // Example: "magnet:?xt=urn:btih:X&dn=a&tr=u" gives (xt, urn:btih:X), (dn, a), (tr, u). A part
    // without '=' is skipped, repeated keys are all kept in order, and a text not starting with
    // magnet:? gives nothing.
    std::vector<std::pair<std::string, std::string>> parts;
    if (!StartsWithNoCase(magnet, "magnet:?")) return parts;
    magnet.remove_prefix(8);
    while (!magnet.empty()) {
        std::size_t end = magnet.find('&');
        std::string_view part = magnet.substr(0, end);
        std::size_t equals = part.find('=');
        if (equals != std::string_view::npos)
            parts.emplace_back(AsciiLower(std::string(part.substr(0, equals))), std::string(part.substr(equals + 1)));
        if (end == std::string_view::npos) break;
        magnet.remove_prefix(end + 1);
    }
    return parts;
}

// True when the bytes, once the client has percent-decoded the page, hold
// nothing that could end an attribute or start markup.
bool SafeOnPage(std::string_view text) {
    // So "%22" is refused like a literal quote and "%20" like a space.
    for (unsigned char c : PercentDecode(text))
        if (c < 0x20 || c == 0x7F || c == '"' || c == '\'' || c == '<' || c == '>' || c == ' ') return false;
    return true;
}

// The list keeps the first trackers seen, up to kMaxIndexerTrackers; unsafe strings and exact
// repeats are skipped.
void AddTracker(std::vector<std::string>& trackers, const std::string& tracker) {
    if (trackers.size() < kMaxIndexerTrackers && SafeOnPage(tracker) &&
        std::find(trackers.begin(), trackers.end(), tracker) == trackers.end())
        trackers.push_back(tracker);
}

std::vector<std::string> MagnetTrackers(std::string_view magnet) {
    std::vector<std::string> trackers;
    for (const auto& [key, value] : MagnetParts(magnet))
        if (key == "tr") AddTracker(trackers, value);
    return trackers;
}

bool IsTorznabAttribute(const xmlNode* node) {
    // torznab:attr and newznab:attr; a feed that forgot to declare the
    // prefix still means the same.
    return Named(node, "attr");
}

// When an element repeats, the last one wins. title, link and size count only without a namespace,
// so prefixed elements of those names are not taken for them; enclosure and attr count in any
// namespace.
TorznabItem ReadItem(const xmlNode* element) {
    TorznabItem item;
    std::string link, enclosure, magnet_attribute, hash_attribute;
    std::optional<std::uint64_t> size_element, size_attribute, enclosure_length;
    for (const xmlNode* child = element->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        if (Named(child, "title") && !child->ns) {
            item.title = CleanTitle(Content(child));
        } else if (Named(child, "link") && !child->ns) {
            link = Trimmed(Content(child));
        } else if (Named(child, "size") && !child->ns) {
            size_element = NumberIn<std::uint64_t>(Content(child));
        } else if (Named(child, "enclosure")) {
            enclosure = Trimmed(Attribute(child, "url"));
            enclosure_length = NumberIn<std::uint64_t>(Attribute(child, "length"));
        } else if (IsTorznabAttribute(child)) {
            const std::string name = AsciiLower(Attribute(child, "name"));
            const std::string value = Trimmed(Attribute(child, "value"));
            if (name == "infohash") hash_attribute = value;
            else if (name == "magneturl") magnet_attribute = value;
            else if (name == "seeders") item.seeders = NumberIn<long long>(value).value_or(-1);
            else if (name == "size") size_attribute = NumberIn<std::uint64_t>(value);
        }
    }
    // Size comes from the plain size element, else the size attribute, else the enclosure length,
    // else 0; an unparsable one counts as absent.
    item.size = size_element.value_or(size_attribute.value_or(enclosure_length.value_or(0)));
    // A seeder count below -1, such as -5, is read as not given.
    if (item.seeders < -1) item.seeders = -1;
    // The first of magneturl, link and enclosure that is a magnet link naming a hash becomes the
    // item's magnet; one without a hash is passed over.
    for (const std::string* candidate : {&magnet_attribute, &link, &enclosure})
        if (item.magnet.empty() && StartsWithNoCase(*candidate, "magnet:?") && !MagnetHash(*candidate).empty())
            item.magnet = *candidate;
    // A readable infohash attribute wins over the magnet's hash; an unreadable one is ignored.
    item.hash = HashText(hash_attribute);
    if (item.hash.empty() && !item.magnet.empty()) item.hash = MagnetHash(item.magnet);
    // An item with a hash may carry an address too; Ask fetches only when the hash is missing.
    for (const std::string* candidate : {&link, &enclosure})
        if (item.torrentAddress.empty() && WebAddress(*candidate)) item.torrentAddress = *candidate;
    return item;
}

// libxml2's global setup runs once, even when first calls come from several threads at once.
void InitialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

}  // namespace

// Takes the first xt of the form urn:btih:<hash> whose hash reads as hex or base 32; an unreadable
// one is skipped in favour of a later xt.
std::string MagnetHash(std::string_view magnet) {
    for (const auto& [key, value] : MagnetParts(magnet))
        if (key == "xt" && StartsWithNoCase(value, "urn:btih:"))
            if (std::string hash = HashText(std::string_view(value).substr(9)); !hash.empty()) return hash;
    return {};
}

TorznabFeed ReadTorznabFeed(std::string_view document) {
    InitialiseOnce();
    TorznabFeed feed;
    // xmlReadMemory takes its length as an int, so a longer answer cannot be handed over.
    if (document.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        feed.error = "answer too large";
        return feed;
    }
    // No network, no DTD, no external entities, no error printing; libxml2's
    // own bounds on entity expansion stay on (no XML_PARSE_HUGE).
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
    XmlDoc doc(xmlReadMemory(document.data(), static_cast<int>(document.size()), "torznab.xml", nullptr, options));
    const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!root) {
        feed.error = "not an XML document";
        return feed;
    }
    // Code and description are cleaned like titles: one line, at most 512 bytes each.
    if (Named(root, "error")) {
        feed.error = "error " + CleanTitle(Attribute(root, "code")) + ": " + CleanTitle(Attribute(root, "description"));
        return feed;
    }
    const xmlNode* channel = nullptr;
    // Only the first channel of an rss root is read; any other root, or an rss without a channel,
    // is not a feed.
    if (Named(root, "rss"))
        for (const xmlNode* child = root->children; child && !channel; child = child->next)
            if (Named(child, "channel")) channel = child;
    if (!channel) {
        feed.error = "not an RSS feed";
        return feed;
    }
    for (const xmlNode* child = channel->children; child; child = child->next) {
        // A later response element overwrites an earlier total; a non-number leaves it empty.
        if (Named(child, "response") && child->ns) {
            feed.total = NumberIn<std::uint64_t>(Attribute(child, "total"));
        } else if (Named(child, "item")) {
            TorznabItem item = ReadItem(child);
            // Kept items need a hash or an address the caller can fetch.
            if (item.hash.empty() && item.torrentAddress.empty()) {
                ++feed.leftOut;
                continue;
            }
            // Trackers of kept items only; the first seen stay once the cap is reached.
            for (const std::string& tracker : MagnetTrackers(item.magnet)) AddTracker(feed.trackers, tracker);
            feed.items.push_back(std::move(item));
        }
    }
    return feed;
}

SearchHit RowOfItem(const TorznabItem& item, const std::vector<std::string>& indexer_trackers) {
    SearchHit hit;
    // The hash names the row when the title is empty.
    hit.name = item.title.empty() ? item.hash : item.title;
    hit.hash = item.hash;
    hit.size = item.size;
    // A given magnet is kept only when safe on the page, naming the same hash and starting with xt
    // then dn in exactly this form, compared case-insensitively; its prefix is then rewritten.
    // Example: "magnet:?xt=urn:btih:abc…&dn=Foo&tr=…" becomes
    // "magnet:?xt=urn:btih:ABC…&dn=Foo&tr=…".
    const std::string canonical_start = "magnet:?xt=urn:btih:" + item.hash + "&dn=";
    if (!item.magnet.empty() && SafeOnPage(item.magnet) && MagnetHash(item.magnet) == item.hash &&
        StartsWithNoCase(item.magnet, AsciiLower(canonical_start))) {
        // As given, but with the hash in capitals as both pages write it.
        hit.magnet = canonical_start + item.magnet.substr(canonical_start.size());
        return hit;
    }
    // Otherwise the link is built anew; the item's own trackers win, and the indexer's list is
    // used only when the item names none.
    std::vector<std::string> trackers = MagnetTrackers(item.magnet);
    hit.magnet = PageMagnet(item.hash, hit.name, trackers.empty() ? indexer_trackers : trackers);
    return hit;
}

}  // namespace vidmora::server
