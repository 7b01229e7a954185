// The address of one result page of a site. Stateless.
#pragma once

#include "search/search_state.h"
#include "text/text.h"

namespace vidmora {

// Site one: "http://HOST/?keyword=K&page=P"; site two:
// "http://HOST/search/K/P.html". The keyword (GBK) goes out as its UTF-8
// bytes, every byte percent-encoded, so a keyword can neither add a query
// field nor leave the path.
Text SearchAddress(SearchSite site, const Text& host, const Text& keyword, const Text& page);

}  // namespace vidmora
