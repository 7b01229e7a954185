/*
 * Builds one result page's address from the site, host, encoded keyword and page; for example,
 * site two and page 3 end in "/3.html".
 */
#include "search/search_address.h"

#include "text/percent_coding.h"

namespace vidmora {

Text SearchAddress(SearchSite site, const Text& host, const Text& keyword, const Text& page) {
    const Text encoded = PercentEncodeUtf8(keyword);
    if (site == SearchSite::kOne) return "http://" + host + "/?keyword=" + encoded + "&page=" + page;
    return "http://" + host + "/search/" + encoded + "/" + page + ".html";
}

}  // namespace vidmora
