// The search worker against the companion server's two sites: starting,
// paging both ways, the notices on the way, superseded searches, and a site
// that never answers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "platform/event_loop.h"
#include "search/source_search.h"
#include "tests/server/test_library.h"
#include "tests/support/loopback.h"
#include "text/encoding.h"

namespace vidmora {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// What the main window would show, recorded.
struct Window {
    Text keyword;
    bool siteOne = true;
    // Every notice shown, in order, so a test can check the last one or the whole sequence.
    std::vector<Text> notices;
    // Counts each closing of a notice; a search without results leaves it unchanged.
    int closes = 0;
    int fills = 0;
    Text pageLabel;
    SearchResults shown;
    // Each seam writes into this object's fields through the captured this, so a Window must stay
    // where it was built while a search uses its seams.
    SearchSeams seams{
        .keywordBoxText = [this] { return keyword; },
        .siteOneChosen = [this] { return siteOne; },
        .setPageLabelText = [this](const Text& text) { pageLabel = text; },
        .showNotice = [this](const Text& text) { notices.push_back(text); },
        .closeNotice = [this] { ++closes; },
        .fillResultList =
            [this](const SearchResults& results) {
                shown = results;
                ++fills;
            },
    };
};

// 23 films "Film 01" … "Film 23" (three pages of ten), one Chinese name and
// one name in mixed letter case.
class SourceSearchTest : public ::testing::Test {
protected:
    // Built once for the suite: Film 01 to Film 23 sized 1001 to 1023 bytes, so a search for film
    // finds 23 hits over three pages, and Film 01 shows as 1.0 KB.
    static void SetUpTestSuite() {
        library_ = new server::test::TempLibrary();
        for (int i = 1; i <= 23; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "films/Film %02d.mp4", i);
            library_->AddFile(name, std::string(static_cast<std::size_t>(1000 + i), 'x'));
        }
        library_->AddFile("中文片名.mp4", "x");
        library_->AddFile("Mixed CASE Show.mp4", "x");
        // The server is taken out of its owning pointer here and deleted by hand in
        // TearDownTestSuite, after which the library directory is deleted.
        server_ = server::test::StartServer(library_->Dir()).release();
    }
    static void TearDownTestSuite() {
        delete server_;
        delete library_;
    }
    static Text Host() { return server_->HttpBase().substr(std::string("http://").size()); }

    // Waits until the search's page is applied (or nothing more will come).
    void Settle() {
        // The worker's job finishes first and only then does the loop run the work it posted,
        // which is what calls the seams; the other order could leave a finished page unapplied.
        search_.Worker().Wait();
        loop_.ProcessPending();
    }
    void Start(const Text& keyword, bool siteOne = true) {
        window_.keyword = keyword;
        window_.siteOne = siteOne;
        search_.StartSearch();
        Settle();
    }

    platform::EventLoop loop_;
    SearchState state_;
    Window window_;
    // Declared after state_ and window_, so both exist before the search is built holding
    // references to them.
    SourceSearch search_{state_, window_.seams, {Host(), Host()}};

    static inline server::test::TempLibrary* library_ = nullptr;
    static inline server::CompanionServer* server_ = nullptr;
};

TEST_F(SourceSearchTest, SiteOnePagesForwardToTheLastPageAndBackToTheFirst) {
    Start("film");
    // Only the searching notice has been shown, and closes is 1 because it was closed once the
    // first page arrived.
    EXPECT_THAT(window_.notices, ElementsAre(Gbk("正在搜索【film】,速度和网络有直接关系!")));
    EXPECT_EQ(window_.pageLabel, "1\\3");
    ASSERT_EQ(window_.shown.names.Count(), 10u);
    EXPECT_EQ(window_.shown.names.Item(1), "Film 01");
    EXPECT_EQ(window_.shown.sizes.Item(1), "1.0 KB");
    // Each result carries a hash 40 characters long.
    EXPECT_EQ(window_.shown.hashes.Item(1).size(), 40u);
    EXPECT_EQ(window_.closes, 1);

    // A pointer to a member function lets one table drive paging in both directions.
    struct Step {
        void (SourceSearch::*action)();
        const char* notice;
        Text label, firstName;
    } steps[] = {
        {&SourceSearch::NextSearchPage, "正在搜索加载下一页,速度和网络有直接关系!", "2\\3", "Film 11"},
        {&SourceSearch::NextSearchPage, "正在搜索加载下一页,速度和网络有直接关系!", "3\\3", "Film 21"},
        {&SourceSearch::NextSearchPage, "已经是最后一页了!", "3\\3", "Film 21"},
        {&SourceSearch::PreviousSearchPage, "正在搜索返回上一页,速度和网络有直接关系!", "2\\3", "Film 11"},
        {&SourceSearch::PreviousSearchPage, "正在搜索返回上一页,速度和网络有直接关系!", "1\\3", "Film 01"},
        {&SourceSearch::PreviousSearchPage, "当前以为第一页!", "1\\3", "Film 01"},
    };
    for (const Step& step : steps) {
        (search_.*step.action)();
        Settle();
        EXPECT_EQ(window_.notices.back(), Gbk(step.notice)) << step.label;
        EXPECT_EQ(window_.pageLabel, step.label);
        EXPECT_EQ(window_.shown.names.Item(1), step.firstName) << step.label;
    }
    // One fill from the start plus four from the steps that fetched; the refusals at the last and
    // first page fetched nothing.
    EXPECT_EQ(window_.fills, 5);  // the two refused steps fetched nothing
}

// Site two matches regardless of letter case and finds GBK keywords; FILM still finds the three
// pages of films.
TEST_F(SourceSearchTest, SiteTwoFindsNamesInAnyLetterCaseAndChineseNames) {
    struct Case {
        Text keyword, label;
        std::vector<Text> names;
    } cases[] = {
        {Gbk("中文"), "1\\1", {Gbk("中文片名")}},
        {"mixed case", "1\\1", {"Mixed CASE Show"}},
        {"MIXED", "1\\1", {"Mixed CASE Show"}},
    };
    for (const Case& c : cases) {
        Start(c.keyword, false);
        EXPECT_EQ(window_.pageLabel, c.label) << c.keyword;
        EXPECT_EQ(window_.shown.names.Items(), c.names) << c.keyword;
        EXPECT_EQ(window_.shown.hashes.Count(), c.names.size());
        EXPECT_EQ(window_.shown.sizes.Count(), c.names.size());
    }
    Start("FILM", false);
    EXPECT_EQ(window_.pageLabel, "1\\3");
    search_.NextSearchPage();
    Settle();
    EXPECT_EQ(window_.pageLabel, "2\\3");
    EXPECT_EQ(window_.shown.names.Item(1), "Film 11");
}

// A search with no results shows its notice and never closes it, leaves the list empty and keeps
// the earlier page label.
TEST_F(SourceSearchTest, ASiteOneSearchWithoutResultsSaysSoAndKeepsThatNotice) {
    Start("film");
    const int closes = window_.closes;
    Start("no such film");
    EXPECT_EQ(window_.notices.back(), Gbk("没有找到资源,亲可以去Vidmora官网友情链接处搜索资源哦"));
    EXPECT_EQ(window_.closes, closes);
    EXPECT_TRUE(window_.shown.names.Empty());
    // The last page of the search before stays: this page named none.
    EXPECT_EQ(window_.pageLabel, "1\\3");
}

// Two searches started without settling in between: only the second keyword's page reaches the
// window, in a single fill.
TEST_F(SourceSearchTest, OfTwoQuickSearchesOnlyTheSecondFillsTheList) {
    window_.keyword = "film";
    search_.StartSearch();
    window_.keyword = Gbk("中文");
    search_.StartSearch();
    Settle();
    EXPECT_EQ(window_.fills, 1);
    EXPECT_EQ(window_.shown.names.Items(), std::vector<Text>{Gbk("中文片名")});
    EXPECT_EQ(window_.pageLabel, "1\\1");
}

// Forward paging stops only when page equals lastPageText as text, so "2" against "02" goes on to
// "3"; back paging reads page as a number, so " 1" counts as 1 and is refused.
TEST_F(SourceSearchTest, PagingComparesPagesAsTextForwardAndAsNumbersBack) {
    struct Case {
        Text page, last;
        bool next;
        const char* refusal;  // nullptr: the page is fetched
        Text pageAfter;
    } cases[] = {
        {"3", "3", true, "已经是最后一页了!", "3"},
        {"2", "3", true, nullptr, "3"},
        {"2", "02", true, nullptr, "3"},  // "2" and "02" differ as texts
        {"1", "", true, nullptr, "2"},    // a last page never named does not stop paging
        {"1", "3", false, "当前以为第一页!", "1"},
        {" 1", "3", false, "当前以为第一页!", " 1"},  // the integer value of " 1" is 1
        {"3", "3", false, nullptr, "2"},
    };
    for (const Case& c : cases) {
        Start("film");
        // Start gives the state of a real search; page and lastPageText are then overwritten to
        // set up each case.
        state_.page = c.page;
        state_.lastPageText = c.last;
        const int fills = window_.fills;
        c.next ? search_.NextSearchPage() : search_.PreviousSearchPage();
        Settle();
        EXPECT_EQ(state_.page, c.pageAfter) << c.page << " " << c.last;
        if (c.refusal) {
            EXPECT_EQ(window_.notices.back(), Gbk(c.refusal)) << c.page << " " << c.last;
            EXPECT_EQ(window_.fills, fills);
        } else {
            EXPECT_EQ(window_.fills, fills + 1) << c.page << " " << c.last;
        }
    }
}

TEST(SilentSiteTest, ASiteThatNeverAnswersEndsAsAnEmptyPageAndANewSearchEndsItsWait) {
    platform::EventLoop loop;
    // It accepts connections in the kernel and never reads or answers.
    testing::LoopbackListener silent;
    // The silent listener's loopback port, used as the host of both sites.
    const Text host = "127.0.0.1:" + std::to_string(silent.port());
    SearchState state;
    Window window;
    SourceSearch search(state, window.seams, {host, host});

    // A new search ends the waiting fetch at once; the first job's result
    // never arrives.
    window.keyword = "film";
    search.StartSearch();
    search.StartSearch();
    // The second waits too, until the site's silence is given up.
    search.SetTransferLimits({.connect = 2000ms, .idle = 300ms});
    search.StartSearch();
    ASSERT_TRUE(search.Worker().WaitFor(20s));
    loop.ProcessPending();
    EXPECT_EQ(window.fills, 1);
    EXPECT_TRUE(window.shown.names.Empty());
    // With no last page named, the label shows "1\" followed by nothing.
    EXPECT_EQ(window.pageLabel, "1\\");
    EXPECT_EQ(window.notices.back(), Gbk("没有找到资源,亲可以去Vidmora官网友情链接处搜索资源哦"));
}

}  // namespace
}  // namespace vidmora
