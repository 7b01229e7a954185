// The two torrent-search sites, served from the library's names. The client
// does not parse HTML: it cuts these pages with fixed markers, so the page
// forms below are a contract, not decoration.
//
// Site 1, "/?keyword=K&page=P": one table; its header row ends with the cell
// ">播放</th>", each row begins with `<td class="t_"><a href="/view/HASH" `
// `target="_blank">NAME</a></td><td>SIZE</td>` and holds a magnet link; the
// table is followed by the pager, whose last "&page=N" link names the last
// page, and the footer ">Copyright". A keyword with no results has no page
// links at all.
//
// Site 2, "/search/K/P.html": the pager "当前页：P/N页" stands first in the
// body (the client finds the last page between "页1" and "页" once every "："
// and "/" is gone); each result is a magnet link with `title="NAME"` followed
// by an image, and its size stands between `title="点击播放"></a>` and the
// next link.
//
// Names are made safe for these markers (quotes, angle brackets, "&", "%"
// and the word "magnet" cannot cut a row). Pages are UTF-8. Stateless.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/library.h"

namespace vidmora::server {

inline constexpr int kResultsPerPage = 10;

struct SearchHit {
    std::string name;  // UTF-8
    std::string hash;  // 40 hex digits
    std::uint64_t size = 0;
    // The row's magnet link; empty: one made of the hash and the name.
    std::string magnet;
};

// What a search found for one page: the hits up to at least that page, and
// how many there are in all (more than `hits` holds when an indexer has more
// that no page has needed yet).
struct SearchAnswer {
    std::vector<SearchHit> hits;
    std::size_t total = 0;
};

// Items whose name holds the keyword, letter case ignored (Latin, accented
// Latin, Greek, Cyrillic and full-width Latin letters; Chinese matches as
// written); the empty keyword finds every item. In library order.
std::vector<SearchHit> SearchLibrary(const Library& library, std::string_view keyword_utf8);

// A magnet link that reads safely on both pages once the client has
// percent-decoded them: the hash first, then the name as `dn` (made safe as
// names on the pages are), then the trackers, which must be percent-coded
// already.
std::string PageMagnet(std::string_view hash, std::string_view name, const std::vector<std::string>& trackers = {});

// Sizes as the sites show them: "700.0 MB", "1.2 GB", "104.8 KB".
std::string SizeText(std::uint64_t bytes);

// The number of pages for that many hits (at least 1).
int PageCount(std::size_t hits);

std::string SiteOnePage(std::string_view keyword_utf8, int page, const SearchAnswer& found);
std::string SiteTwoPage(std::string_view keyword_utf8, int page, const SearchAnswer& found);

// The same for a list that is the whole answer.
std::string SiteOnePage(std::string_view keyword_utf8, int page, const std::vector<SearchHit>& hits);
std::string SiteTwoPage(std::string_view keyword_utf8, int page, const std::vector<SearchHit>& hits);

// The library's own hits as a whole answer.
SearchAnswer LibraryAnswer(std::vector<SearchHit> hits);

}  // namespace vidmora::server
