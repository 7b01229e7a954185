// What a search keeps between its events, and the three result lists it
// fills. The application owns one of each; the home data fills the same
// result lists with its recommended videos.
//
// Thread contract: UI thread only. The search worker gets copies of what it
// needs and hands back a finished page (see source_search.h).
#pragma once

#include "text/text.h"

namespace vidmora {

// The two torrent-search sites; the first option button chooses site one.
enum class SearchSite { kOne, kTwo };

// Three lists in step by position: a row's name, info-hash and size text.
// Site two's sizes are cut from the page apart from its items, so that list
// may be shorter (or longer) than the other two.
struct SearchResults {
    TextList names;
    TextList hashes;
    TextList sizes;
};

struct SearchState {
    // The keyword box's text at the last search start.
    Text keyword;
    // The current page as decimal text, "1" at each search start. Kept as
    // text: the next-page rule compares it with the last page as texts.
    Text page = "1";
    // The last page of the current search, as its first page named it.
    Text lastPageText;
    // Set from a search start until its first page has been read.
    bool needLastPage = false;
    SearchResults results;
};

}  // namespace vidmora
