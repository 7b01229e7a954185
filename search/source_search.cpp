#include "search/source_search.h"

#include <utility>

#include "search/search_address.h"
#include "search/search_settings.h"
#include "source/app_seams.h"
#include "text/encoding.h"
#include "web/fetch_wininet.h"

namespace vidmora {

SearchHosts BuiltInSearchHosts() { return {settings::SearchSiteOneHost(), settings::SearchSiteTwoHost()}; }

SourceSearch::SourceSearch(SearchState& state, SearchSeams& seams, SearchHosts hosts)
    : state_(state), seams_(seams), hosts_(std::move(hosts)) {}

void SourceSearch::StartSearch() {
    state_.page = "1";
    worker_.Stop();
    state_.keyword = Get<Text>(seams_.keywordBoxText);
    state_.needLastPage = true;
    Call(seams_.showNotice, Gbk("正在搜索【") + state_.keyword + Gbk("】,速度和网络有直接关系!"));
    RunSearch();
}

void SourceSearch::NextSearchPage() {
    Call(seams_.showNotice, Gbk("正在搜索加载下一页,速度和网络有直接关系!"));
    worker_.Stop();
    // Texts, not numbers: before any search both are empty and nothing is
    // fetched; a last page the site never named ("") lets paging go on.
    if (state_.page != state_.lastPageText) {
        state_.page = std::to_string(IntegerValue(state_.page) + 1);
        RunSearch();
    } else {
        Call(seams_.showNotice, Gbk("已经是最后一页了!"));
    }
}

void SourceSearch::PreviousSearchPage() {
    Call(seams_.showNotice, Gbk("正在搜索返回上一页,速度和网络有直接关系!"));
    worker_.Stop();
    if (IntegerValue(state_.page) == 1) {
        Call(seams_.showNotice, Gbk("当前以为第一页!"));
    } else {
        state_.page = std::to_string(IntegerValue(state_.page) - 1);
        RunSearch();
    }
}

void SourceSearch::RunSearch() {
    // The option buttons are read here, on the UI thread; the job owns copies.
    const SearchSite site = Get<bool>(seams_.siteOneChosen) ? SearchSite::kOne : SearchSite::kTwo;
    const Text& host = site == SearchSite::kOne ? hosts_.siteOne : hosts_.siteTwo;
    Text address = SearchAddress(site, host, state_.keyword, state_.page);
    const bool firstPage = state_.needLastPage;
    worker_.Start([this, site, address = std::move(address), firstPage, limits = limits_](
                      std::stop_token stop, platform::Lifetime::Weak job) {
        WinInetRequest request{.address = address, .limits = limits, .stop = stop};
        const ByteArray body = FetchWithWinInet(request);
        if (stop.stop_requested()) return;
        // A failed fetch reads as an empty page: no rows, and on site one's
        // first page the nothing-found notice.
        ResultPage page = ReadResultPage(site, body, firstPage);
        // `this` is used on the UI thread only, and only while this job is
        // the current one: the destructor supersedes it first.
        platform::PostToUi(job, [this, page = std::move(page)]() mutable { ApplyPage(std::move(page)); });
    });
}

void SourceSearch::ApplyPage(ResultPage page) {
    if (state_.needLastPage) {
        state_.needLastPage = false;
        if (page.nothingFound) Call(seams_.showNotice, Gbk("没有找到资源,亲可以去Vidmora官网友情链接处搜索资源哦"));
        if (page.lastPage) state_.lastPageText = std::move(*page.lastPage);
    }
    state_.results = std::move(page.results);
    Call(seams_.setPageLabelText, PageLabelText(state_.page, state_.lastPageText));
    // Filling the list closes the running notice, but a search that found
    // nothing keeps its notice up: closing it at once would hide the only
    // sign that the search has ended.
    if (!page.nothingFound) Call(seams_.closeNotice);
    Call(seams_.fillResultList, state_.results);
}

}  // namespace vidmora
