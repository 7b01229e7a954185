// Reading a Torznab indexer's answer (the RSS of Jackett, Prowlarr and their
// kind) and turning its items into rows of the search pages.
//
// The document is parsed by libxml2, which handles entities, CDATA,
// namespaces and declared encodings; nothing here reads XML by hand. The
// parser never touches the network or the disk: no DTD is loaded and no
// external entity is resolved. An answer that is an error document
// (`<error code=… description=…/>`) or not a feed at all reads as an error.
//
// An item is kept when it names its torrent: an `infohash` attribute (40 hex
// digits or 32 base-32 letters), a `magneturl` (or a magnet link as its link
// or enclosure) holding one, or an http(s) address of a .torrent file, which
// the caller fetches to learn the hash. An item with none of them is left out
// and counted.
//
// Stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/search_pages.h"

namespace vidmora::server {

struct TorznabItem {
    std::string title;  // UTF-8, control characters made spaces
    std::uint64_t size = 0;
    long long seeders = -1;  // -1: not given
    std::string hash;        // 40 upper-case hex digits, empty when only the .torrent can tell
    std::string magnet;      // the item's magnet link as given, when it gave one
    std::string torrentAddress;  // http(s) address of its .torrent, when it gave one
};

struct TorznabFeed {
    std::string error;  // empty when the document was a feed
    std::vector<TorznabItem> items;
    // Trackers named by the feed's magnet links: the indexer's trackers.
    std::vector<std::string> trackers;
    // The number of results the indexer holds for the query, when it says.
    std::optional<std::uint64_t> total;
    int leftOut = 0;  // items with neither a hash nor an address
};

// The most trackers an indexer's rows carry.
inline constexpr std::size_t kMaxIndexerTrackers = 10;

TorznabFeed ReadTorznabFeed(std::string_view document);

// The hash a magnet link names (its btih in hex or base 32), as 40
// upper-case hex digits; empty when it names none.
std::string MagnetHash(std::string_view magnet);

// The item as a row of the search pages; its magnet link is the one the
// item gave when that one already reads safely on both pages (the hash first,
// then the name, no character that could cut a row), otherwise one built
// from the hash, the title as `dn` and the trackers (the item's own, else the
// indexer's). Needs the item's hash.
SearchHit RowOfItem(const TorznabItem& item, const std::vector<std::string>& indexer_trackers);

}  // namespace vidmora::server
