/*
 * Builds the source view's controls on a host panel, ties their mouse and key events to the
 * screen's handlers and keeps them placed by the layout. Build comes first, and Bind supplies the
 * AppState and SourceContext that the home data, banner and list handlers read. HandleHomeData
 * parses the server's message into HomeState and the result lists, fills the list, and starts a
 * worker that fetches the banner images and posts them back to be shown. The result list can carry
 * a "继续观看" group above the results, so list rows and result indexes differ by GroupRows.
 */
#include "app/home_screen.h"

#include "app/app_art.h"
#include "app/list_look.h"
#include "platform/shell_open.h"
#include "search/result_list.h"
#include "source/home_data.h"
#include "source/link_input.h"
#include "text/encoding.h"
#include "web/fetch_winhttp.h"

namespace vidmora::app {
namespace {

constexpr toolkit::Argb kWhite = toolkit::MakeArgb(toolkit::Rgb(255, 255, 255), 254);

// Copies the embedded PNG into owned bytes; an unknown name gives an empty image.
toolkit::ImageBytes PictureOf(const char* name) {
    auto bytes = EmbeddedPicture(name);
    return toolkit::ImageBytes(bytes.begin(), bytes.end());
}

}  // namespace

HomeScreen::~HomeScreen() {
    // The fetch is stopped before the controls go, so a posted apply can no longer reach the
    // banner once they are destroyed.
    bannerFetch_.Stop();
    for (toolkit::Control* c : std::initializer_list<toolkit::Control*>{
             &banner, &previousBannerButton, &nextBannerButton, &searchBarBack, &pagerBack, &pageLabel, &keywordBox,
             &searchButton, &nextPageButton, &previousPageButton, &siteOptions[0], &siteOptions[1], &resultList})
        c->Destroy();
}

bool HomeScreen::Build(platform::Window& main, const MainLayout& layout, int windowWidth, int windowHeight) {
    toolkit::AttachOptions look = HostPanel::PlainLook();
    look.colour = toolkit::Rgb(0, 0, 0);
    // On failure no control is made and the screen stays unbuilt.
    if (!panel.Create(main, layout.sourcePanel, look)) return false;
    toolkit::WindowPort* port = panel.port();
    // W places controls against the right edge: the next-banner arrow at W - 23 is 20 wide,
    // leaving 3 pixels, as the previous arrow leaves at the left.
    const int W = windowWidth;
    const int H = windowHeight;
    const int P = layout.sourcePanel.width;

    banner.CreateImageBox(port, 10, 10, P - 20, 300, {});
    banner.SetEventHandler(platform::WM_LBUTTONDOWN, [this] { OnBannerPressed(); });
    previousBannerButton.CreateButton(port, 3, 120, 20, 26, u"");
    previousBannerButton.SetImages(ButtonPictures("banner_previous", 20));
    previousBannerButton.SetEventHandler(platform::WM_LBUTTONDOWN, [this] { OnPreviousBanner(); });
    nextBannerButton.CreateButton(port, W - 23, 120, 20, 26, u"");
    nextBannerButton.SetImages(ButtonPictures("banner_next", 20));
    nextBannerButton.SetEventHandler(platform::WM_LBUTTONDOWN, [this] { OnNextBanner(); });

    searchBarBack.CreateImageBox(port, 0, 270, W + 30, 42, PictureOf("search_bar_back"));
    pagerBack.CreateImageBox(port, W - 260, 268, 260, 50, PictureOf("pager_back"));
    pageLabel.CreateLabel(port, W - 145, 275, 100, 30, u"1/1", {.text_colour = kWhite});
    pageLabel.VerticalAlignment(toolkit::VerticalAlign::kCentre);

    keywordBox.CreateEditBox(port, 1, 275, 260, 32, {},
                             {.text_colour = kWhite, .background = toolkit::MakeArgb(toolkit::Rgb(35, 35, 35), 254),
                              .font_size = 14, .border = toolkit::MakeArgb(toolkit::Rgb(12, 121, 249), 160)});
    // A click into the box empties it, every time, also after a search.
    keywordBox.SetEventHandler(platform::WM_LBUTTONUP, [this] { keywordBox.EditText(Text{}); });
    keywordBox.SetEventHandler(platform::WM_KEYUP, [this](toolkit::Word, toolkit::Word, toolkit::Word key) {
        if (key == platform::VK_RETURN) StartSearch();
    });

    searchButton.CreateButton(port, 260, 276, 100, 30, u"");
    searchButton.SetImages(ButtonPictures("search_button", 100));
    searchButton.SetEventHandler(platform::WM_LBUTTONDOWN, [this] { StartSearch(); });
    nextPageButton.CreateButton(port, W - 97, 263, 90, 50, u"");
    nextPageButton.SetImages(ButtonPictures("next_page", 90));
    nextPageButton.SetEventHandler(platform::WM_LBUTTONDOWN, [this] { NextSearchPage(); });
    previousPageButton.CreateButton(port, W - 255, 263, 90, 50, u"");
    previousPageButton.SetImages(ButtonPictures("previous_page", 90));
    previousPageButton.SetEventHandler(platform::WM_LBUTTONDOWN, [this] { PreviousSearchPage(); });

    siteOptions[0].CreateOptionButton(port, 360, 275, 100, 32, Utf8ToU16("搜索视频库1"), {.text_colour = kWhite}, 1);
    siteOptions[1].CreateOptionButton(port, 460, 275, 100, 32, Utf8ToU16("搜索视频库2"), {.text_colour = kWhite}, 1);
    // The first site starts checked.
    siteOptions[0].Checked(true);

    resultList.CreateListView(port, 0, 0, 310, H - 121, ListLook(toolkit::MakeArgb(toolkit::Rgb(0, 0, 0), 10)));
    // Rows at least 23 pixels high: the list takes its row height from its
    // item pictures.
    rowHeightImageList.CreateImageList(23, 23);
    // The image list is set only to give rows their height; it holds no pictures.
    resultList.SetImageLists(nullptr, &rowHeightImageList);
    resultList.InsertColumn(1, Gbk("序列"), 38, -1);
    resultList.InsertColumn(2, Gbk("种子文件名"), 670, -1);
    resultList.InsertColumn(3, Gbk("种子大小"), 300, -1);
    // List rows are 1-based: with 3 films the group spans rows 1 to 4, and rows 2 to 4 become film
    // indexes 0 to 2. Every other row goes to the source's result handler with the result hashes.
    resultList.SetEventHandler(platform::WM_LBUTTONDBLCLK, [this] {
        const int row = resultList.CurrentItem();
        if (row >= 2 && row <= GroupRows()) {
            if (onContinueRowChosen) onContinueRowChosen(static_cast<std::size_t>(row - 2));
            return;
        }
        if (source_) OnResultListDoubleClicked(*source_, state_->results.resultHashes);
    });
    Place(layout);
    return true;
}

void HomeScreen::Bind(AppState& state, SourceContext& source) {
    state_ = &state;
    source_ = &source;
}

void HomeScreen::Place(const MainLayout& layout) {
    // Before Build there are no controls to move.
    if (!panel.created()) return;
    panel.window().SetBounds(layout.sourcePanel);
    MoveTo(resultList, layout.resultList);
    MoveTo(banner, layout.banner);
    MoveTo(nextBannerButton, layout.nextBannerButton);
    MoveTo(searchBarBack, layout.searchBarBack);
    MoveTo(pagerBack, layout.pagerBack);
    MoveTo(pageLabel, layout.pageLabel);
    MoveTo(searchButton, layout.searchButton);
    MoveTo(nextPageButton, layout.nextPageButton);
    MoveTo(previousPageButton, layout.previousPageButton);
}

// Each of these does nothing until the search subsystem fills its handler.
void HomeScreen::StartSearch() {
    if (search.startSearch) search.startSearch();
}

void HomeScreen::NextSearchPage() {
    if (search.nextPage) search.nextPage();
}

void HomeScreen::PreviousSearchPage() {
    if (search.previousPage) search.previousPage();
}

void HomeScreen::FillResultList() {
    ShowResults(state_->results.resultNames, state_->results.resultSizes, true);
}

void HomeScreen::ShowResults(const TextList& names, const TextList& sizes, bool group) {
    // Kept so SetContinueRows can redraw the same rows with new films.
    shownNames_ = names;
    shownSizes_ = sizes;
    groupShown_ = group;
    vidmora::FillResultList(resultList, names, sizes);
    // Without a group the list holds only the result rows.
    if (GroupRows() == 0) return;
    // The group goes above the results: its heading, then a row per film.
    resultList.InsertItem(toolkit::ListView::NewItem{.position = 1, .text_colour = toolkit::MakeArgb(toolkit::Rgb(12, 121, 249), 254)});
    resultList.SetItemText(1, 2, Gbk("继续观看"), false);
    int at = 1;
    for (const ContinueRow& row : continueRows_) {
        resultList.InsertItem(toolkit::ListView::NewItem{.position = ++at});
        resultList.SetItemText(at, 2, row.title, false);
        resultList.SetItemText(at, 3, row.progress, false);
    }
    // The list is scrolled back to its top so the group is visible.
    resultList.SetScrollY(0);
    resultList.Invalidate();
}

void HomeScreen::SetContinueRows(std::vector<ContinueRow> rows) {
    continueRows_ = std::move(rows);
    // A search page on show keeps its rows; the new films appear the next time the home list is
    // shown with its group.
    if (groupShown_) ShowResults(shownNames_, shownSizes_, true);
}

// With two films GroupRows is 3, so list row 4 gives 1, the first result; the heading and films
// give 0 or less.
int HomeScreen::CurrentResultRow() const { return resultList.CurrentItem() - GroupRows(); }

void HomeScreen::HandleHomeData() {
    if (!state_) return;
    HomeState& home = state_->home;
    // The banner index restarts at the first image before any image has arrived.
    home.homeImageIndex = 1;
    HomeDataFields fields = ReadHomeData(home.homeMessageText);
    home.versionInfo = fields.versionInfo;
    // The updater runs as a modal window: what follows waits until it has
    // closed.
    if (AnnouncesNewerVersion(home.versionInfo) && openUpdater) openUpdater();

    // A second message appends a second copy: nothing is emptied first.
    for (const Text& t : fields.bannerLinks) home.homeLinks.Add(t);
    for (const Text& t : fields.bannerImageUrls) home.homeImageUrls.Add(t);
    for (const Text& t : fields.recommendedNames) state_->results.resultNames.Add(t);
    for (const Text& t : fields.recommendedHashes) state_->results.resultHashes.Add(t);
    FillResultList();

    // Fewer than two image URLs start no fetch, and the banner keeps what it showed.
    if (home.homeImageUrls.Count() < 2) return;
    FetchBanners(home.homeImageUrls);
}

void HomeScreen::FetchBanners(TextList urls) {
    // The fetches run one after the other on a worker, so the window keeps
    // answering while a slow image host is waited for; the images come back
    // together, in order, an empty one for each that failed. The apply may
    // hold `this`: the worker drops it once the screen has stopped the job.
    bannerFetch_.Start([this, urls = std::move(urls)](std::stop_token stop, platform::Lifetime::Weak job) {
        // Images stay in URL order; a stop between requests returns without posting anything.
        std::vector<ByteArray> images;
        for (const Text& url : urls) {
            if (stop.stop_requested()) return;
            WinHttpRequest request;
            request.address = url;
            request.timeout_seconds = 15;
            request.stop = stop;
            images.push_back(FetchWithWinHttp(request));
        }
        platform::PostToUi(job, [this, images = std::move(images)]() mutable {
            // The images are appended to those of earlier messages, so homeImageIndex counts
            // across them all.
            for (ByteArray& image : images) state_->home.homeImages.push_back(std::move(image));
            ShowBanner();
            if (onBannersFetched) onBannersFetched();
        });
    });
}

void HomeScreen::ShowBanner() {
    const HomeState& home = state_->home;
    const int i = home.homeImageIndex;
    // homeImageIndex is 1-based: 1 shows homeImages[0], while 0 or a value past the count shows
    // nothing.
    if (i < 1 || static_cast<std::size_t>(i) > home.homeImages.size()) return;
    const ByteArray& image = home.homeImages[static_cast<std::size_t>(i) - 1];
    banner.SetImage(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(image.data()), image.size()));
}

void HomeScreen::OnBannerPressed() {
    if (!state_) return;
    HomeState& home = state_->home;
    switch (BannerPressAction(home.homeLinks, home.homeImageIndex)) {
    case BannerAction::kNothing:
        return;
    case BannerAction::kHashRequest: {
        // The link at the shown banner's index is requested as a hash through the source.
        Text hash = home.homeLinks.Item(static_cast<std::size_t>(home.homeImageIndex));
        if (source_) RequestByHash(*source_, hash);
        return;
    }
    case BannerAction::kShellOpen:
        platform::ShellOpen(home.homeLinks.Item(static_cast<std::size_t>(home.homeImageIndex)));
        return;
    }
}

void HomeScreen::OnPreviousBanner() {
    if (!state_) return;
    HomeState& home = state_->home;
    int to = PreviousBannerIndex(home.homeImageIndex);
    // At the first banner the index does not change, and nothing is redrawn.
    if (to == home.homeImageIndex) return;
    home.homeImageIndex = to;
    ShowBanner();
}

void HomeScreen::OnNextBanner() {
    if (!state_) return;
    HomeState& home = state_->home;
    // The fetched image count bounds the step, so the arrow stops at the last image that arrived.
    int to = NextBannerIndex(home.homeImageIndex, static_cast<int>(home.homeImages.size()));
    if (to == home.homeImageIndex) return;
    home.homeImageIndex = to;
    ShowBanner();
}

}  // namespace vidmora::app
