// The source view over the video: the banner with its arrows, the search
// bar (keyword box, search button, the two site options, the page label and
// the paging buttons) and the result list. It shows the home data the
// server sends when the client connects: banners fetched off the UI thread
// and the recommended videos in the result list.
//
// The search itself belongs to the search subsystem: StartSearch,
// NextSearchPage and PreviousSearchPage are bound to their controls here and
// call the `search` handlers, which the search fills in.
//
// Thread contract: UI thread only. The banner fetch runs on a worker that
// posts the fetched images back; a newer home data message supersedes it.
#pragma once

#include <functional>
#include <vector>

#include "app/app_state.h"
#include "app/host_panel.h"
#include "app/main_layout.h"
#include "platform/worker.h"
#include "source/source_context.h"
#include "toolkit/controls/edit_box.h"
#include "toolkit/controls/image_box.h"
#include "toolkit/controls/image_button.h"
#include "toolkit/controls/image_list.h"
#include "toolkit/controls/list_view.h"
#include "toolkit/controls/option_button.h"
#include "toolkit/controls/text_label.h"

namespace vidmora::app {

// What the search bar's controls do; unbound handlers do nothing.
struct SearchHandlers {
    std::function<void()> startSearch;
    std::function<void()> nextPage;
    std::function<void()> previousPage;
};

// One row of the "继续观看" group: a film of the play history (GBK texts).
struct ContinueRow {
    Text title;
    Text progress;  // "12:05 / 20:00"
};

class HomeScreen {
public:
    ~HomeScreen();
    bool Build(platform::Window& main, const MainLayout& layout, int windowWidth, int windowHeight);
    void Bind(AppState& state, SourceContext& source);
    void Place(const MainLayout& layout);

    // The server's home data message has been stored in homeMessageText.
    void HandleHomeData();
    void OnBannerPressed();
    void OnPreviousBanner();
    void OnNextBanner();
    // Shows entry homeImageIndex of the fetched images (nothing when there
    // is no such entry or it is empty).
    void ShowBanner();
    // The result list's rows from resultNames, resultHashes, resultSizes.
    void FillResultList();
    // The list's rows: with `group`, the "继续观看" group (a heading and the
    // films) when the history has films (the home screen's list), then one
    // row per result. A search's pages show their results alone.
    void ShowResults(const TextList& names, const TextList& sizes, bool group);
    // The films of the "继续观看" group, shown at once above the home
    // screen's results.
    void SetContinueRows(std::vector<ContinueRow> rows);
    // The current row counted among the results (what the result hashes
    // are indexed by); 0 or less on the "继续观看" group.
    int CurrentResultRow() const;
    // A double click on film `index` (0 the latest) of the group.
    std::function<void(std::size_t index)> onContinueRowChosen;

    // The search bar's handlers.
    void StartSearch();
    void NextSearchPage();
    void PreviousSearchPage();
    SearchHandlers search;
    // Opens the updater as a modal window when the home data announces a
    // newer version; the home data's other steps follow once it returns.
    std::function<void()> openUpdater;
    // Called when the banner fetch has shown its first image (tests,
    // benchmarks).
    std::function<void()> onBannersFetched;

    HostPanel panel;
    toolkit::ImageBox banner;
    toolkit::ImageButton previousBannerButton;
    toolkit::ImageButton nextBannerButton;
    toolkit::ImageBox searchBarBack;
    toolkit::ImageBox pagerBack;
    toolkit::TextLabel pageLabel;
    toolkit::EditBox keywordBox;
    toolkit::ImageButton searchButton;
    toolkit::ImageButton nextPageButton;
    toolkit::ImageButton previousPageButton;
    toolkit::OptionButton siteOptions[2];
    toolkit::ListView resultList;
    toolkit::ImageList rowHeightImageList;

private:
    void FetchBanners(TextList urls);
    // Rows of the group in the list now: its heading and films, or 0.
    int GroupRows() const {
        return !groupShown_ || continueRows_.empty() ? 0 : static_cast<int>(continueRows_.size()) + 1;
    }

    bool groupShown_ = true;
    std::vector<ContinueRow> continueRows_;
    TextList shownNames_;
    TextList shownSizes_;

    AppState* state_ = nullptr;
    SourceContext* source_ = nullptr;
    platform::SupersedingWorker bannerFetch_;
};

}  // namespace vidmora::app
