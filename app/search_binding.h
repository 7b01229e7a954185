// The search bound to the main window's source view: the keyword box, the
// two site options, the page label, the paging buttons and the result list
// of the home screen, with notices through the main window's notice popup.
// The rows a search finds become the application's result lists, so a
// double click plays them like the recommended videos.
//
// Thread contract: UI thread only (the search's worker posts its pages back
// through the loop).
#pragma once

#include "app/app_state.h"
#include "app/home_screen.h"
#include "search/source_search.h"
#include "source/app_seams.h"

namespace vidmora::app {

class SearchBinding {
public:
    // Binds the home screen's search handlers; `home`, `seams` and `state`
    // must outlive the binding.
    SearchBinding(AppState& state, HomeScreen& home, AppSeams& seams, SearchHosts hosts = BuiltInSearchHosts());
    ~SearchBinding();
    SearchBinding(const SearchBinding&) = delete;
    SearchBinding& operator=(const SearchBinding&) = delete;

    SearchState searchState;
    SourceSearch& search() { return search_; }

private:
    HomeScreen& home_;
    SearchSeams seams_;
    SourceSearch search_;
};

}  // namespace vidmora::app
