/*
 * Connects a SourceSearch to the home screen: the search reads and writes the screen through the
 * seams_ lambdas, and the screen's search buttons call back into search_. The constructor installs
 * those handlers and the destructor empties them, so the screen never calls into a destroyed
 * binding.
 */
#include "app/search_binding.h"

#include "text/encoding.h"

namespace vidmora::app {

SearchBinding::SearchBinding(AppState& state, HomeScreen& home, AppSeams& seams, SearchHosts hosts)
    : home_(home),
      seams_{
          .keywordBoxText = [&home] { return home.keywordBox.EditText(); },
          .siteOneChosen = [&home] { return home.siteOptions[0].Checked(); },
          .setPageLabelText = [&home](const Text& text) { home.pageLabel.Caption(GbkToU16(text)); },
          .showNotice = [&seams](const Text& text) { Call(seams.showNotice, text); },
          .closeNotice = [&seams] { Call(seams.closeNotice); },
          .fillResultList =
              [&state, &home](const SearchResults& results) {
                  // The application's lists follow the page, so the double
                  // click and the home data work on what the view shows.
                  state.results = {results.names, results.hashes, results.sizes};
                  home.ShowResults(results.names, results.sizes, false);
              },
      },
      search_(searchState, seams_, std::move(hosts)) {
    // Set after search_ exists, since these lambdas reach it through this.
    home.search = {
        .startSearch = [this] { search_.StartSearch(); },
        .nextPage = [this] { search_.NextSearchPage(); },
        .previousPage = [this] { search_.PreviousSearchPage(); },
    };
}

SearchBinding::~SearchBinding() { home_.search = {}; }

}  // namespace vidmora::app
