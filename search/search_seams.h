// Where the search reaches up into the main window: the keyword box, the site
// option, the page label, the notice popup and the result list view. The
// application binds them when it builds the window; tests bind what they
// watch. An unbound callback is skipped (getters give their empty value).
//
// Thread contract: every callback is called on the UI thread.
#pragma once

#include <functional>

#include "search/search_state.h"
#include "text/text.h"

namespace vidmora {

struct SearchSeams {
    std::function<Text()> keywordBoxText;
    // Whether the option button of site one is checked.
    std::function<bool()> siteOneChosen;
    std::function<void(const Text&)> setPageLabelText;
    std::function<void(const Text&)> showNotice;
    std::function<void()> closeNotice;  // does nothing when none is shown
    // Rebuilds the result list view from the three lists.
    std::function<void(const SearchResults&)> fillResultList;
};

}  // namespace vidmora
