// Searching the two torrent-search sites: a search start, the next and the
// previous page. Each fetches one result page on the search worker, one job
// at a time: a new start or page ends the running job (its transfer is
// aborted) and whatever that job would still have applied is dropped.
//
// Thread contract. Every public function runs on the UI thread, and so does
// everything that touches `SearchState` or the seams: the worker gets the
// address and the site by value, fetches and cuts the page, and posts the
// finished `ResultPage` back to the UI thread, where the lists, the last
// page, the page label, the notices and the result list are updated in that
// order. Destroying a SourceSearch drops any result still on its way.
#pragma once

#include <string>

#include "platform/worker.h"
#include "search/result_pages.h"
#include "search/search_seams.h"
#include "search/search_state.h"
#include "web/curl_transfer.h"

namespace vidmora {

struct SearchHosts {
    Text siteOne;
    Text siteTwo;
};
// The built-in hosts (the companion server's HTTP side).
SearchHosts BuiltInSearchHosts();

class SourceSearch {
public:
    SourceSearch(SearchState& state, SearchSeams& seams, SearchHosts hosts = BuiltInSearchHosts());
    SourceSearch(const SourceSearch&) = delete;
    SourceSearch& operator=(const SourceSearch&) = delete;

    // The search button, or Enter released in the keyword box: page 1 of the
    // keyword box's text on the chosen site.
    void StartSearch();
    // The next page, unless the page is the last one (compared as texts).
    void NextSearchPage();
    // The page before, unless this is page 1 (compared as integers).
    void PreviousSearchPage();

    // For tests and an orderly shutdown: the worker as it stands.
    platform::SupersedingWorker& Worker() { return worker_; }
    // Limits of the page fetch (tests shorten them for a silent site).
    void SetTransferLimits(const TransferLimits& limits) { limits_ = limits; }

private:
    void RunSearch();
    void ApplyPage(ResultPage page);

    SearchState& state_;
    SearchSeams& seams_;
    SearchHosts hosts_;
    TransferLimits limits_;
    platform::SupersedingWorker worker_;
};

}  // namespace vidmora
