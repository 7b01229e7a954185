// The client's own search (its worker, scrapers and paging, unchanged)
// against a companion server whose search sites list a Torznab indexer's
// finds: what the result list is filled with, on both sites.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/event_loop.h"
#include "search/source_search.h"
#include "server/ids.h"
#include "server/torrent_maker.h"
#include "tests/server/test_indexer.h"
#include "tests/server/test_library.h"
#include "tests/support/temp_dir.h"
#include "text/encoding.h"

namespace vidmora {
namespace {

using server::test::HashItem;
using server::test::NumberedHash;
using server::test::TorznabDocument;

// Two 40-digit hex hashes. The feed gives the first as an infohash attribute and the second only
// inside a magnet link.
const std::string kChineseHash = "C0FFEE0123456789ABCDEF0123456789ABCDEF01";
const std::string kMagnetHash = "DECAF00123456789ABCDEF0123456789ABCDEF02";

// An indexer answering a Chinese title by its hash, an escaped title by its
// magnet link, a title with only a .torrent address and twelve numbered
// items with fewer seeders: fifteen rows, two pages.
class IndexerSearchTest : public ::testing::Test {
protected:
    // Built once for the whole suite: a one-word file and a torrent made from it, whose hash
    // linkedHash_ keeps; a TestIndexer that answers every query with the same fifteen items; that
    // torrent served by the indexer; a TempLibrary; and a CompanionServer pointed at the indexer.
    static void SetUpTestSuite() {
        folder_ = new testing::TempDir("vidmora-indexed");
        const std::filesystem::path dir = folder_->path();
        {
            std::FILE* f = std::fopen((dir / "linked.mp4").c_str(), "w");
            std::fputs("linked", f);
            std::fclose(f);
        }
        std::string error;
        linkedHash_ = *server::MakeTorrent(dir / "linked.mp4", dir / "linked.torrent", &error);
        // The callback reads indexer_ when it runs, which can only be after the assignment on this
        // line has finished.
        indexer_ = new server::test::TestIndexer([](const server::test::IndexerQuery&) {
            std::string items =
                "<item><title><![CDATA[中文片名 第1集]]></title><size>734003200</size>"
                "<torznab:attr name=\"infohash\" value=\"" + kChineseHash + "\"/>"
                "<torznab:attr name=\"seeders\" value=\"500\"/></item>\n"
                "<item><title>Tom &amp; Jerry &lt;1080p&gt;</title><size>1288490188</size>"
                "<torznab:attr name=\"magneturl\" value=\"magnet:?xt=urn:btih:" + kMagnetHash + "&amp;dn=Tom\"/>"
                "<torznab:attr name=\"seeders\" value=\"400\"/></item>\n"
                "<item><title>Linked</title><link>" + indexer_->FileUrl("linked.torrent") +
                "</link><size>1048576</size><torznab:attr name=\"seeders\" value=\"300\"/></item>\n";
            // Seeders run from 99 down to 88 (100 - n), all below the 500, 400 and 300 of the
            // named items, and the test expects the named items first.
            for (int n = 1; n <= 12; ++n) items += HashItem("Item " + std::to_string(n), NumberedHash(n), 2048, 100 - n);
            return TorznabDocument(items);
        });
        std::ifstream torrent(dir / "linked.torrent", std::ios::binary);
        indexer_->AddFile("linked.torrent", std::string(std::istreambuf_iterator<char>(torrent), {}));
        library_ = new server::test::TempLibrary();
        server::ServerOptions options;
        options.library = library_->Dir();
        options.linkPort = 0;
        options.httpPort = 0;
        options.torznab = server::TorznabOptions{};
        options.torznab->indexers = {{indexer_->Address(), ""}};
        server_ = new server::CompanionServer(options);
        ASSERT_TRUE(server_->Start(&error)) << error;
    }
    // Deleted in the reverse order of creation, so the server goes before the library and indexer
    // it was given.
    static void TearDownTestSuite() {
        delete server_;
        delete library_;
        delete indexer_;
        delete folder_;
    }
    static Text Host() { return server_->HttpBase().substr(std::string("http://").size()); }

    void Start(const Text& keyword, bool siteOne) {
        keyword_ = keyword;
        siteOne_ = siteOne;
        search_.StartSearch();
        Settle();
    }
    // Waits for the search worker, then runs the loop's pending work. This way whatever the search
    // posts back has reached the seams before the test reads pageLabel_ or shown_.
    void Settle() {
        search_.Worker().Wait();
        loop_.ProcessPending();
    }

    platform::EventLoop loop_;
    SearchState state_;
    Text keyword_, pageLabel_;
    bool siteOne_ = true;
    SearchResults shown_;
    // The seams stand in for the real controls. The keyword box and the site choice are read from
    // fields, and the page label and result list are written to fields.
    SearchSeams seams_{
        .keywordBoxText = [this] { return keyword_; },
        .siteOneChosen = [this] { return siteOne_; },
        .setPageLabelText = [this](const Text& text) { pageLabel_ = text; },
        .showNotice = [](const Text&) {},
        .closeNotice = [] {},
        .fillResultList = [this](const SearchResults& results) { shown_ = results; },
    };
    // Declared after state_ and seams_, so both are built before the search that is given them.
    SourceSearch search_{state_, seams_, {Host(), Host()}};

    static inline testing::TempDir* folder_ = nullptr;
    static inline std::string linkedHash_;
    static inline server::test::TestIndexer* indexer_ = nullptr;
    static inline server::test::TempLibrary* library_ = nullptr;
    static inline server::CompanionServer* server_ = nullptr;
};

TEST_F(IndexerSearchTest, BothSitesFillTheResultListWithTheIndexersRows) {
    for (const bool siteOne : {true, false}) {
        const char* site = siteOne ? "site one" : "site two";
        // The keyword is given in GBK; the last check expects the indexer to have received it as
        // UTF-8.
        Start(Gbk("中文"), siteOne);
        // Fifteen rows at ten per page make two pages, labelled "1\2".
        EXPECT_EQ(pageLabel_, "1\\2") << site;
        ASSERT_EQ(shown_.names.Count(), 10u) << site;
        EXPECT_EQ(GbkToUtf8(shown_.names.Item(1)), "中文片名 第1集") << site;
        EXPECT_EQ(shown_.hashes.Item(1), kChineseHash) << site;
        // 734003200 bytes is exactly 700 × 1048576, so "700.0 MB". 1288490188 is 1.2 × 1073741824
        // rounded, so "1.2 GB". 1048576 gives "1.0 MB".
        EXPECT_EQ(shown_.sizes.Item(1), "700.0 MB") << site;
        // The escaped &, < and > of the feed are expected to show as full-width characters.
        EXPECT_EQ(GbkToUtf8(shown_.names.Item(2)), "Tom ＆ Jerry ＜1080p＞") << site;
        EXPECT_EQ(shown_.hashes.Item(2), kMagnetHash) << site;
        EXPECT_EQ(shown_.sizes.Item(2), "1.2 GB") << site;
        EXPECT_EQ(shown_.names.Item(3), "Linked") << site;
        // The feed gives this item no hash, so the expected hash is the one of the torrent that
        // the indexer serves at the item's link.
        EXPECT_EQ(shown_.hashes.Item(3), linkedHash_) << site;
        EXPECT_EQ(shown_.sizes.Item(3), "1.0 MB") << site;
        EXPECT_EQ(shown_.names.Item(4), "Item 1") << site;
        EXPECT_EQ(shown_.sizes.Count(), 10u) << site;

        search_.NextSearchPage();
        Settle();
        EXPECT_EQ(pageLabel_, "2\\2") << site;
        ASSERT_EQ(shown_.names.Count(), 5u) << site;
        // Page two holds the remaining five rows, Item 8 to Item 12, and the last of them has
        // NumberedHash(12).
        EXPECT_EQ(shown_.names.Item(1), "Item 8") << site;
        EXPECT_EQ(shown_.hashes.Item(5), NumberedHash(12)) << site;
    }
    ASSERT_FALSE(indexer_->Queries().empty());
    EXPECT_EQ(indexer_->Queries()[0].keyword, "中文") << "the keyword reaches the indexer as UTF-8";
}

}  // namespace
}  // namespace vidmora
