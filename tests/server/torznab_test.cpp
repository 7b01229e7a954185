// Torznab indexers behind the search sites: feeds read by the real parser,
// rows and their magnet links, both sites over a local indexer, indexers that
// fail in every way we know of, paging by offset and limit, and a search that
// waits on an indexer while the rest of the server keeps answering.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>

#include "server/indexer_search.h"
#include "server/torznab_client.h"
#include "server/torznab_feed.h"
#include "tests/server/client_view.h"
#include "tests/server/test_indexer.h"
#include "tests/server/test_library.h"
#include "tests/server/test_swarm.h"
#include "tests/support/loopback_http.h"
#include "tests/support/poll_until.h"
#include "tests/support/temp_dir.h"
#include "server/ids.h"
#include "text/encoding.h"

namespace vidmora::server::test {
namespace {

using namespace std::chrono_literals;

// Two fixed 40-digit upper-case hex hashes that the cases refer to by name.
const std::string kHashA = "0123456789ABCDEF0123456789ABCDEF01234567";
const std::string kHashB = "89ABCDEF0123456789ABCDEF0123456789ABCDEF";
// kHashB in base 32, as some magnet links write it.
std::string Base32(const std::string& hex) {
    // The hex digits first become raw bytes, two digits per byte.
    std::string raw;
    for (std::size_t i = 0; i < hex.size(); i += 2) raw += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (unsigned char c : raw) {
        // Each byte adds 8 bits, and one character is emitted for every full 5 bits, top bits
        // first. A 20-byte hash is 160 bits, which makes exactly 32 characters and needs no
        // padding. The buffer keeps shifting left, but unsigned wrap is defined and only the
        // pending low bits are read.
        buffer = (buffer << 8) | c;
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            out += alphabet[(buffer >> bits) & 31];
        }
    }
    return out;
}

std::string Item(const std::string& inner) { return "<item>" + inner + "</item>\n"; }

// The text with every "&" written as XML writes it.
std::string Amp(std::string text) {
    // The next search starts 5 characters on, past the inserted "&amp;", so its own "&" is not
    // replaced again.
    for (std::size_t at = text.find('&'); at != std::string::npos; at = text.find('&', at + 5)) text.replace(at, 1, "&amp;");
    return text;
}

// Each case is a one-item feed, and its expected fields come back from ReadTorznabFeed. Hashes are
// expected in upper-case hex, whether the feed gave lower-case hex or a base-32 magnet link.
// Seeders are -1 when the item names none. Size is taken from a size attribute, a size element or
// an enclosure length.
TEST(TorznabFeedTest, EachKindOfItemIsReadByTheParser) {
    struct Case {
        const char* what;
        std::string document;
        std::string title, hash, magnet, torrent;
        std::uint64_t size;
        long long seeders;
    };
    // The expected magnet keeps the base-32 form as given. Only the hash field is converted to
    // hex.
    const std::string magnet = "magnet:?xt=urn:btih:" + Base32(kHashB) + "&dn=x";
    const std::vector<Case> cases = {
        {"CDATA title, infohash in lower case",
         TorznabDocument(Item("<title><![CDATA[中文片名 <第1集>]]></title><size>734003200</size>"
                              "<torznab:attr name=\"infohash\" value=\"" + AsciiLower(kHashA) + "\"/>"
                              "<torznab:attr name=\"seeders\" value=\"7\"/>")),
         "中文片名 <第1集>", kHashA, "", "", 734003200, 7},
        {"escaped title, base-32 magneturl",
         TorznabDocument(Item("<title>Tom &amp; Jerry &lt;b&gt; &#x4E2D;&#25991;</title>"
                              "<torznab:attr name=\"magneturl\" value=\"" + std::string("magnet:?xt=urn:btih:") +
                              Base32(kHashB) + "&amp;dn=x\"/><torznab:attr name=\"size\" value=\"99\"/>")),
         "Tom & Jerry <b> 中文", kHashB, magnet, "", 99, -1},
        {"a magnet link as the item's link, newznab attributes",
         TorznabDocument(Item("<title>Linked</title><link>" + Amp(magnet) + "</link>"
                              "<newznab:attr name=\"seeders\" value=\"3\"/>")),
         "Linked", kHashB, magnet, "", 0, 3},
        {"only a .torrent enclosure; its length is the size",
         TorznabDocument(Item("<title>Enc</title><enclosure url=\"http://h/a.torrent?x=1&amp;y=2\" length=\"123\" "
                              "type=\"application/x-bittorrent\"/>")),
         "Enc", "", "", "http://h/a.torrent?x=1&y=2", 123, -1},
        {"a title over several lines is one line",
         TorznabDocument(Item("<title>\n  One\ntwo\t</title><link>https://h/b.torrent</link>")), "One two", "", "",
         "https://h/b.torrent", 0, -1},
        {"a document declared GBK",
         Utf8ToGbkBytes("<?xml version=\"1.0\" encoding=\"GBK\"?><rss xmlns:torznab=\"http://torznab.com/schemas/2015/feed\">"
                        "<channel><item><title>国语版</title><torznab:attr name=\"infohash\" value=\"" + kHashA +
                        "\"/></item></channel></rss>"),
         "国语版", kHashA, "", "", 0, -1},
    };
    for (const Case& c : cases) {
        TorznabFeed feed = ReadTorznabFeed(c.document);
        // ASSERT stops the test at the first case whose feed fails or does not hold exactly one
        // item.
        ASSERT_EQ(feed.error, "") << c.what;
        ASSERT_EQ(feed.items.size(), 1u) << c.what;
        const TorznabItem& item = feed.items[0];
        EXPECT_EQ(item.title, c.title) << c.what;
        EXPECT_EQ(item.hash, c.hash) << c.what;
        EXPECT_EQ(item.magnet, c.magnet) << c.what;
        EXPECT_EQ(item.torrentAddress, c.torrent) << c.what;
        EXPECT_EQ(item.size, c.size) << c.what;
        EXPECT_EQ(item.seeders, c.seeders) << c.what;
    }
}

// Each answer that is not a readable RSS feed yields one of the parser's fixed error texts and no
// items.
TEST(TorznabFeedTest, AnswersThatAreNoFeedReadAsErrors) {
    struct Case {
        const char* what;
        std::string document;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"error document", "<?xml version=\"1.0\"?><error code=\"100\" description=\"Invalid API Key\"/>",
         "error 100: Invalid API Key"},
        {"garbage", std::string(5000, '\x01') + "<rss", "not an XML document"},
        {"empty", "", "not an XML document"},
        {"an HTML page", "<html><body>login</body></html>", "not an RSS feed"},
        {"unclosed feed", "<rss><channel><item><title>a</title>", "not an XML document"},
    };
    for (const Case& c : cases) {
        TorznabFeed feed = ReadTorznabFeed(c.document);
        EXPECT_EQ(feed.error, c.error) << c.what;
        EXPECT_TRUE(feed.items.empty()) << c.what;
    }
}

// The ftp link and the malformed infohash both count in leftOut. The total comes from the
// newznab:response element, 42 here.
TEST(TorznabFeedTest, ItemsWithoutHashOrAddressAreCountedAndLeftOut) {
    TorznabFeed feed = ReadTorznabFeed(TorznabDocument(
        Item("<title>Nothing</title><size>5</size><link>ftp://h/a.torrent</link>") + HashItem("Kept", kHashA, 1, 1) +
            Item("<title>Bad hash</title><torznab:attr name=\"infohash\" value=\"xyz\"/>"),
        42));
    EXPECT_EQ(feed.leftOut, 2);
    ASSERT_EQ(feed.items.size(), 1u);
    EXPECT_EQ(feed.items[0].title, "Kept");
    EXPECT_EQ(feed.total, 42u);
}

TEST(TorznabFeedTest, TheParserReadsNothingFromOutsideTheDocument) {
    vidmora::testing::TempDir folder("vidmora-torznab");
    // A file with known content is written so the check can look for it.
    const std::string secret = folder.path() + "/secret";
    {
        std::FILE* f = std::fopen(secret.c_str(), "w");
        std::fputs("SECRET-BYTES", f);
        std::fclose(f);
    }
    // The DOCTYPE declares an external entity naming that file and an internal entity with plain
    // text. The title uses both.
    const std::string document =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE rss SYSTEM \"http://127.0.0.1:9/dtd\" [\n"
        "<!ENTITY file SYSTEM \"file://" + secret + "\">\n<!ENTITY word \"inner\">\n]>\n"
        "<rss xmlns:torznab=\"http://torznab.com/schemas/2015/feed\"><channel><item><title>&file;|&word;</title>"
        "<torznab:attr name=\"infohash\" value=\"" + kHashA + "\"/></item></channel></rss>";
    TorznabFeed feed = ReadTorznabFeed(document);
    ASSERT_EQ(feed.items.size(), 1u) << feed.error;
    // The file's content must not reach the title, while the internal entity's text must.
    EXPECT_EQ(feed.items[0].title.find("SECRET"), std::string::npos);
    EXPECT_NE(feed.items[0].title.find("inner"), std::string::npos) << "internal entities are the parser's to expand";
}

// RowOfItem keeps a given magnet link only when its hash comes first and nothing in it is unsafe
// once decoded. Otherwise it rebuilds the link from the hash and the title, encoded every byte
// ("T" becomes %54). Trackers it can keep are kept. When none can be kept, the indexer's trackers
// are used.
TEST(TorznabRowTest, MagnetLinksAreKeptWhenBothPagesCanReadThem) {
    const std::string tracker = "udp%3A%2F%2Ft.example%3A1337%2Fannounce";
    struct Case {
        const char* what;
        TorznabItem item;
        std::vector<std::string> indexerTrackers;
        std::string magnet;
    };
    auto item = [](std::string title, std::string hash, std::string magnet) {
        TorznabItem i;
        i.title = std::move(title);
        i.hash = std::move(hash);
        i.magnet = std::move(magnet);
        return i;
    };
    const std::string given = "magnet:?xt=urn:btih:" + kHashA + "&dn=Given&tr=" + tracker;
    const std::vector<Case> cases = {
        {"as given", item("T", kHashA, given), {}, given},
        {"the name before the hash: rebuilt, its trackers kept",
         item("T", kHashA, "magnet:?dn=Given&xt=urn:btih:" + kHashA + "&tr=" + tracker), {},
         "magnet:?xt=urn:btih:" + kHashA + "&dn=%54&tr=" + tracker},
        {"a quote once decoded: rebuilt, the bad tracker dropped",
         item("T", kHashA, "magnet:?xt=urn:btih:" + kHashA + "&dn=a%22b&tr=x%3Cy"), {"udp%3A%2F%2Fi"},
         "magnet:?xt=urn:btih:" + kHashA + "&dn=%54&tr=udp%3A%2F%2Fi"},
        {"only a hash: the indexer's trackers", item("T", kHashB, ""), {tracker},
         "magnet:?xt=urn:btih:" + kHashB + "&dn=%54&tr=" + tracker},
    };
    for (const Case& c : cases) EXPECT_EQ(RowOfItem(c.item, c.indexerTrackers).magnet, c.magnet) << c.what;
    // An item without a title falls back to its hash as the row name.
    EXPECT_EQ(RowOfItem(item("", kHashA, ""), {}).name, kHashA) << "an item without a title is named by its hash";
}

// Library hits come first, then round 0 rows from every indexer sorted by seeders, falling, then
// round 1. Among rows sharing a hash, only the one with most seeders stands. A hash the library
// already holds is dropped. Here the twin (3 seeders) beats "first few" (2), and "no count" (-1)
// sorts last in its round.
TEST(TorznabMergeTest, LibraryFirstThenEachRoundBySeedersEachHashOnce) {
    auto row = [](const std::string& name, const std::string& hash, long long seeders, int round) {
        IndexerRow r;
        r.hit.name = name;
        r.hit.hash = hash;
        r.seeders = seeders;
        r.round = round;
        return r;
    };
    const std::string kHashC = std::string(40, 'C');
    SearchAnswer merged = MergeSearchRows(
        {{"library", kHashA, 1, ""}},
        {{row("first few", kHashB, 2, 0), row("later many", kHashC, 900, 1), row("in the library", kHashA, 50, 0)},
         {row("first many", std::string(40, 'D'), 80, 0), row("twin", kHashB, 3, 0), row("no count", std::string(40, 'E'), -1, 0)}},
        25);
    std::vector<std::string> names;
    for (const SearchHit& hit : merged.hits) names.push_back(hit.name);
    EXPECT_EQ(names, (std::vector<std::string>{"library", "first many", "twin", "no count", "later many"}))
        << "the library's hash and the twin's (more seeders than \"first few\") stand once";
    // The third argument is added to the merged count: 5 hits + 25 = 30.
    EXPECT_EQ(merged.total, names.size() + 25);
}

// The indexer's address decides where "api" goes. A trailing "/" gets "api" appended, a path
// ending in "/api" is kept, and anything else gets "/api" with its own query parameters kept
// first. Keyword and key are percent-encoded every byte ("a" gives %61, a space %20, "K" %4B).
TEST(TorznabClientTest, QueryAddressesFollowTheIndexersForm) {
    struct Case {
        std::string address, expected;
    };
    const std::vector<Case> cases = {
        {"http://h:9117/api/v2.0/indexers/all/results/torznab/",
         "http://h:9117/api/v2.0/indexers/all/results/torznab/api?t=search&q=%61%20%E4%B8%AD&apikey=%4B&offset=20&limit=100"},
        {"http://h:9696/1/api", "http://h:9696/1/api?t=search&q=%61%20%E4%B8%AD&apikey=%4B&offset=20&limit=100"},
        {"http://h/torznab?cat=2000", "http://h/torznab/api?cat=2000&t=search&q=%61%20%E4%B8%AD&apikey=%4B&offset=20&limit=100"},
    };
    for (const Case& c : cases) EXPECT_EQ(TorznabQueryAddress({c.address, "K"}, "a 中", 20, 100), c.expected);
    // The name drops the query string, apikey included.
    EXPECT_EQ(TorznabIndexerName({"http://h/api?apikey=secret", ""}), "http://h/api");
}

// --- over HTTP ------------------------------------------------------------

// What the server logs, kept for the test.
struct LogLines {
    // Server threads call the log function, so lines are kept under a mutex. Function captures
    // this, so a LogLines must outlive any server given it, which is why each test declares it
    // before the server.
    std::mutex mutex;
    std::vector<std::string> lines;
    std::function<void(const std::string&)> Function() {
        return [this](const std::string& line) {
            std::lock_guard lock(mutex);
            lines.push_back(line);
        };
    }
    int Naming(const std::string& what) {
        std::lock_guard lock(mutex);
        int n = 0;
        // Counts lines containing the text anywhere, so the checks below can test both "logged
        // once" and "never logged".
        for (const std::string& line : lines) n += line.find(what) != std::string::npos;
        return n;
    }
};

std::unique_ptr<CompanionServer> StartIndexedServer(const std::filesystem::path& library, TorznabOptions torznab,
                                                    LogLines& log) {
    // Same as StartServer, with torznab options and a log added and no message gap set.
    ServerOptions options;
    options.library = library;
    options.linkPort = 0;
    options.httpPort = 0;
    options.torznab = std::move(torznab);
    options.log = log.Function();
    auto server = std::make_unique<CompanionServer>(options);
    std::string error;
    EXPECT_TRUE(server->Start(&error)) << error;
    return server;
}

struct Row {
    std::string name, hash, size;
};

// The page as the client reads it (GBK, percent-decoded), and its rows cut
// the way the client's scrapers cut them.
std::string ClientPage(const std::string& body) { return PercentDecode(Utf8ToGbkText(body)); }

// Cuts the page between the table header and the footer. Each row runs from its first cell to its
// magnet link. The name is the link text, the hash is the /view/ path and the size is the first
// plain cell. Markers are converted by Gbk() because the page is read as GBK bytes.
std::vector<Row> SiteOneRows(const std::string& body) {
    std::vector<Row> rows;
    for (const std::string& row : AllBetween(Between(ClientPage(body), Gbk(">播放</th>"), ">Copyright"),
                                             "<td class=\"t_\"><", "magnet"))
        rows.push_back({GbkToUtf8(Between(row, "\" target=\"_blank\">", "</a")), Between(row, "/view/", "\" "),
                        Between(row, "<td>", "</td>")});
    return rows;
}

std::string RemoveAll(std::string text, const std::string& what) {
    // The search resumes at the same position after each erase, so adjacent copies are removed
    // too.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.erase(at, what.size());
    return text;
}

std::vector<Row> SiteTwoRows(const std::string& body) {
    // Full-width colons and slashes are stripped first. Then "&" and ":" are stripped in each
    // item, which turns "xt=urn:btih:HASH&dn=" into "xt=urnbtihHASHdn=", so the hash lies between
    // those two markers.
    const std::string text = RemoveAll(RemoveAll(ClientPage(body), Gbk("：")), "/");
    std::vector<Row> rows;
    for (std::string item : AllBetween(text, "href=\"magnet", "<img src=")) {
        item = RemoveAll(RemoveAll(item, "&"), ":");
        rows.push_back({GbkToUtf8(Between(item, " title=\"", "\">")), Between(item, "xt=urnbtih", "dn="), ""});
    }
    // Sizes are matched to rows by position. Extra entries on either side are ignored.
    auto sizes = AllBetween(text, Gbk("放\"><a>"), "<a hr");
    for (std::size_t i = 0; i < sizes.size() && i < rows.size(); ++i) rows[i].size = sizes[i];
    return rows;
}

// The magnet links of a page as the server wrote them.
std::vector<std::string> Magnets(const std::string& body) {
    std::vector<std::string> magnets;
    // Read from the raw body, not decoded, so links are compared exactly as the server wrote them.
    for (const std::string& m : AllBetween(body, "href=\"magnet:", "\"")) magnets.push_back("magnet:" + m);
    return magnets;
}

std::string SiteOneBody(const CompanionServer& server, const std::string& keyword, int page) {
    // The keyword is percent-encoded every byte. Site one takes it as a query parameter, while
    // site two takes it in the path as /search/<keyword>/<page>.html.
    HttpResult r = HttpGet(server.HttpBase() + "/?keyword=" + PercentEncodeEveryByte(keyword) + "&page=" +
                           std::to_string(page));
    EXPECT_EQ(r.status, 200);
    return r.body;
}
std::string SiteTwoBody(const CompanionServer& server, const std::string& keyword, int page) {
    HttpResult r = HttpGet(server.HttpBase() + "/search/" + PercentEncodeEveryByte(keyword) + "/" +
                           std::to_string(page) + ".html");
    EXPECT_EQ(r.status, 200);
    return r.body;
}

// The fixed answer: one item for each way of naming a torrent, Chinese and
// escaped titles, and one item that names none.
struct FixedIndexer {
    vidmora::testing::TempDir folder{"vidmora-indexer"};
    MadeTorrent linked, enclosed;
    // Hashes for the item named only by infohash (sent in lower case) and the item named only by a
    // magnet link.
    std::string chinese = "C0FFEE0123456789ABCDEF0123456789ABCDEF01";
    std::string magnetOnly = "DECAF00123456789ABCDEF0123456789ABCDEF02";
    std::string tracker = "udp%3A%2F%2Ftracker.example%3A1337%2Fannounce";
    std::string givenMagnet;
    std::unique_ptr<TestIndexer> indexer;

    // Two small files, each holding its own name, become trackerless torrents, and their bytes are
    // served by the indexer under /files/. The Answer captures this, so a FixedIndexer must stay
    // in place while its indexer runs.
    FixedIndexer() {
        const std::filesystem::path dir = folder.path();
        for (const char* name : {"linked.mp4", "enclosed.mp4"}) {
            std::FILE* f = std::fopen((dir / name).c_str(), "w");
            std::fputs(name, f);
            std::fclose(f);
        }
        linked = MakeTestTorrent(dir / "linked.mp4", dir / "linked.torrent", "");
        enclosed = MakeTestTorrent(dir / "enclosed.mp4", dir / "enclosed.torrent", "");
        givenMagnet = "magnet:?xt=urn:btih:" + magnetOnly + "&dn=Tom&tr=" + tracker;
        indexer = std::make_unique<TestIndexer>([this](const IndexerQuery&) { return Document(); });
        indexer->AddFile("linked.torrent", std::string(linked.bytes.begin(), linked.bytes.end()));
        indexer->AddFile("enclosed.torrent", std::string(enclosed.bytes.begin(), enclosed.bytes.end()));
    }
    // Five items: one named by infohash, one by an escaped magnet URL, one by a .torrent link, one
    // by a .torrent enclosure, and one by nothing, which the server leaves out and logs.
    std::string Document() const {
        return TorznabDocument(
            Item("<title><![CDATA[中文片名 第1集]]></title><size>734003200</size>"
                 "<torznab:attr name=\"infohash\" value=\"" + AsciiLower(chinese) + "\"/>"
                 "<torznab:attr name=\"seeders\" value=\"5\"/>") +
            Item("<title>Tom &amp; Jerry &lt;1080p&gt; &quot;Magnet&quot; 100% &#x4E2D;</title><size>1288490188</size>"
                 "<torznab:attr name=\"magneturl\" value=\"" + Amp(givenMagnet) + "\"/>"
                 "<torznab:attr name=\"seeders\" value=\"50\"/>") +
            Item("<title>Linked</title><link>" + indexer->FileUrl("linked.torrent") +
                 "</link><size>1048576</size><torznab:attr name=\"seeders\" value=\"20\"/>") +
            Item("<title>Enclosed</title><enclosure url=\"" + indexer->FileUrl("enclosed.torrent") +
                 "\" length=\"2048\" type=\"application/x-bittorrent\"/><torznab:attr name=\"seeders\" value=\"10\"/>") +
            Item("<title>Nothing to play</title><size>1</size>"));
    }
    // The form the server gives a rebuilt link: hash, title encoded every byte, and the tracker
    // from the feed's given magnet link.
    std::string Magnet(const std::string& hash, const std::string& title) const {
        return "magnet:?xt=urn:btih:" + hash + "&dn=" + PercentEncodeEveryByte(title) + "&tr=" + tracker;
    }
};

TEST(TorznabSitesTest, BothSitesListEveryItemWithItsMagnetLinkAndSize) {
    FixedIndexer fixed;
    TempLibrary library;
    library.AddFile("Sample Film.mp4", std::string(3000, 'x'));
    const std::string library_hash = Sha1Hex("Sample Film.mp4");
    LogLines log;
    TorznabOptions torznab;
    torznab.indexers = {{fixed.indexer->Address(), "KEY"}};
    auto server = StartIndexedServer(library.Dir(), torznab, log);

    // The library file comes first, then the rest by seeders: 50, 20, 10, 5. Sizes are binary
    // units: 3000 bytes is 2.9 KB, 734003200 is exactly 700.0 MB, and the enclosure's length of
    // 2048 gives 2.0 KB.
    const std::vector<Row> expected = {
        {"Sample Film", library_hash, "2.9 KB"},
        {"Tom ＆ Jerry ＜1080p＞ ”Magneｔ” 100% 中", fixed.magnetOnly, "1.2 GB"},
        {"Linked", fixed.linked.hash, "1.0 MB"},
        {"Enclosed", fixed.enclosed.hash, "2.0 KB"},
        {"中文片名 第1集", fixed.chinese, "700.0 MB"},
    };
    const std::vector<std::string> magnets = {
        "magnet:?xt=urn:btih:" + library_hash + "&dn=" + PercentEncodeEveryByte("Sample Film"),
        fixed.givenMagnet,
        fixed.Magnet(fixed.linked.hash, "Linked"),
        fixed.Magnet(fixed.enclosed.hash, "Enclosed"),
        fixed.Magnet(fixed.chinese, "中文片名 第1集"),
    };
    const std::string one = SiteOneBody(*server, "sample", 1);
    const std::string two = SiteTwoBody(*server, "sample", 1);
    for (const auto& [site, rows, body] : {std::tuple{"site one", SiteOneRows(one), one},
                                           std::tuple{"site two", SiteTwoRows(two), two}}) {
        ASSERT_EQ(rows.size(), expected.size()) << site;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].name, expected[i].name) << site << " row " << i;
            EXPECT_EQ(rows[i].hash, expected[i].hash) << site << " row " << i;
            EXPECT_EQ(rows[i].size, expected[i].size) << site << " row " << i;
        }
        EXPECT_EQ(Magnets(body), magnets) << site;
    }
    const std::vector<IndexerQuery> queries = fixed.indexer->Queries();
    ASSERT_EQ(queries.size(), 1u) << "the second site's page reuses the keyword's answer";
    EXPECT_EQ(queries[0].type, "search");
    EXPECT_EQ(queries[0].keyword, "sample");
    EXPECT_EQ(queries[0].key, "KEY");
    EXPECT_EQ(queries[0].offset, 0u);
    // The .torrent behind the link is fetched once across both site pages, and its hash is read
    // from the fetched bytes.
    EXPECT_EQ(fixed.indexer->Fetches("linked.torrent"), 1);
    EXPECT_EQ(log.Naming("1 items name neither a hash nor a .torrent address"), 1);
}

// The search is driven directly, with a callback that receives each fetched torrent's hash and
// bytes. The library is empty, so each search returns the four playable items.
TEST(TorznabSitesTest, FetchedTorrentsAreKeptByAddressAndHandedOn) {
    FixedIndexer fixed;
    TempLibrary library;
    std::mutex mutex;
    std::map<std::string, std::string> known;
    TorznabOptions torznab;
    torznab.indexers = {{fixed.indexer->Address(), ""}};
    Library scanned = *Library::Scan(library.Dir(), nullptr);
    IndexerSearch search(scanned, torznab, nullptr, [&](const std::string& hash, const std::string& metainfo) {
        std::lock_guard lock(mutex);
        known[hash] = metainfo;
    });
    EXPECT_EQ(search.Find("first", 1).hits.size(), 4u);
    EXPECT_EQ(search.Find("second", 1).hits.size(), 4u);
    EXPECT_EQ(fixed.indexer->Queries().size(), 2u);
    // After two searches the count is still 1, so the second search reuses the bytes the first
    // fetched from the same address.
    EXPECT_EQ(fixed.indexer->Fetches("linked.torrent"), 1) << "a .torrent is fetched once for every search";
    EXPECT_EQ(fixed.indexer->Fetches("enclosed.torrent"), 1);
    std::lock_guard lock(mutex);
    ASSERT_EQ(known.count(fixed.linked.hash), 1u);
    EXPECT_EQ(known[fixed.linked.hash], std::string(fixed.linked.bytes.begin(), fixed.linked.bytes.end()));
    EXPECT_EQ(known.count(fixed.enclosed.hash), 1u);
}

TEST(TorznabSitesTest, ADownloadAddressThatRedirectsToAMagnetLinkGivesThatLink) {
    // The answer reads self only when a query arrives, and none arrives before Find, so setting it
    // just after construction is enough.
    TestIndexer* self = nullptr;
    TestIndexer indexer([&](const IndexerQuery&) {
        return TorznabDocument(Item("<title>Redirected</title><link>" + self->FileUrl("dl?id=1") + "</link>") +
                               Item("<title>Missing</title><link>" + self->FileUrl("missing.torrent") + "</link>"));
    });
    self = &indexer;
    const std::string magnet = "magnet:?xt=urn:btih:" + AsciiLower(kHashB) + "&dn=Redirected";
    // The server sees only the path, "dl", because the "?id=1" part is a query string.
    indexer.AddRedirect("dl", magnet);
    TempLibrary library;
    LogLines log;
    TorznabOptions torznab;
    torznab.indexers = {{indexer.Address(), ""}};
    Library scanned = *Library::Scan(library.Dir(), nullptr);
    IndexerSearch search(scanned, torznab, log.Function(), nullptr);
    SearchAnswer found = search.Find("r", 1);
    ASSERT_EQ(found.hits.size(), 1u);
    // The redirect's lower-case hash comes back upper case, and the link is rebuilt around it.
    EXPECT_EQ(found.hits[0].hash, kHashB);
    EXPECT_EQ(found.hits[0].magnet, "magnet:?xt=urn:btih:" + kHashB + "&dn=Redirected");
    EXPECT_EQ(log.Naming("1 .torrent files could not be read (first " + indexer.FileUrl("missing.torrent") +
                         ": HTTP status 404)"),
              1);
}

// Five indexers: one good, one returning an error document, one slower than the 400 ms time limit,
// one sending 5 MiB of bytes that are not XML, and one that repeats the good Chinese item's hash
// with 1000 seeders and adds its own item with 0.
TEST(TorznabSitesTest, FailingIndexersAddNothingAndAreNamedOnce) {
    FixedIndexer good;
    TestIndexer error([](const IndexerQuery&) {
        return std::string("<?xml version=\"1.0\"?><error code=\"100\" description=\"Invalid API Key\"/>");
    });
    TestIndexer slow([](const IndexerQuery&) { return TorznabDocument(HashItem("Late", kHashA, 1, 99)); }, 1500ms);
    TestIndexer garbage([](const IndexerQuery&) {
        std::string bytes(5u << 20, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919) >> 3);
        return bytes;
    });
    // The same torrent as the good indexer's Chinese item, with more seeders,
    // and one of its own.
    TestIndexer twin([&](const IndexerQuery&) {
        return TorznabDocument(HashItem("Twin", good.chinese, 1, 1000) + HashItem("Own", kHashB, 1, 0));
    });
    TempLibrary library;
    LogLines log;
    TorznabOptions torznab;
    torznab.limits.time = 400ms;
    for (const TestIndexer* indexer : {good.indexer.get(), &error, &slow, &garbage, &twin})
        torznab.indexers.push_back({indexer->Address(), ""});
    auto server = StartIndexedServer(library.Dir(), torznab, log);

    const auto started = std::chrono::steady_clock::now();
    const std::vector<Row> rows = SiteOneRows(SiteOneBody(*server, "x", 1));
    // The slow indexer would take 1500 ms, so finishing under 1400 ms shows the search stopped
    // waiting for it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1400ms) << "the slow indexer's time limit holds";
    std::vector<std::string> names;
    for (const Row& row : rows) names.push_back(row.name);
    // The twin's hash replaces the Chinese item and leads with 1000 seeders. "Own", with 0
    // seeders, sorts last, and "Late" never arrives.
    EXPECT_EQ(names, (std::vector<std::string>{"Twin", "Tom ＆ Jerry ＜1080p＞ ”Magneｔ” 100% 中", "Linked", "Enclosed",
                                               "Own"}))
        << "the twin's hash stands once, at its own seeders";
    // The second site's page and page 2 both use the same keyword, so failed indexers must not be
    // asked again or logged a second time.
    SiteTwoBody(*server, "x", 1);
    SiteOneBody(*server, "x", 2);
    for (const TestIndexer* indexer : {&error, &slow, &garbage}) {
        EXPECT_EQ(log.Naming("torznab " + indexer->Address() + ":"), 1) << indexer->Address();
        EXPECT_EQ(indexer->Queries().size(), 1u) << "a failed indexer is not asked again for the keyword";
    }
    EXPECT_EQ(log.Naming("Invalid API Key"), 1);
    EXPECT_EQ(log.Naming("torznab " + twin.Address() + ":"), 0);
}

TEST(TorznabSitesTest, LaterPagesAskTheIndexerForMoreFromWhereItStopped) {
    TestIndexer numbered(NumberedItems(35, true));
    TempLibrary library;
    library.AddFile("Item 000 from the library.mp4", "x");
    LogLines log;
    TorznabOptions torznab;
    // Each query asks for 10 items, and a page shows 10 rows. The library's one matching file
    // takes the first row of page 1.
    torznab.limits.askFor = 10;
    torznab.indexers = {{numbered.Address(), ""}};
    auto server = StartIndexedServer(library.Dir(), torznab, log);

    auto page = [&](int n) {
        std::vector<std::string> names;
        for (const Row& row : SiteOneRows(SiteOneBody(*server, "item", n))) names.push_back(row.name);
        return names;
    };
    const std::string first = SiteOneBody(*server, "item", 1);
    // One library hit and 35 remote hits make 36 rows, which is four pages of 10.
    EXPECT_EQ(AllBetween(ClientPage(first), "&page=", "\"").back(), "4") << "1 + 35 hits make four pages";
    EXPECT_EQ(page(1).front(), "Item 000 from the library");
    EXPECT_EQ(page(3), (std::vector<std::string>{"Item 020", "Item 021", "Item 022", "Item 023", "Item 024", "Item 025",
                                                 "Item 026", "Item 027", "Item 028", "Item 029"}));
    EXPECT_EQ(page(4), (std::vector<std::string>{"Item 030", "Item 031", "Item 032", "Item 033", "Item 034", "Item 035"}));
    EXPECT_EQ(page(2).front(), "Item 010");
    std::vector<std::pair<std::size_t, std::size_t>> asked;
    for (const IndexerQuery& q : numbered.Queries()) asked.emplace_back(q.offset, q.limit);
    // Page 1 asked for 10 (items 1 to 10). Page 3 needs remote items up to 29, so the second query
    // asks 19 from offset 10. Page 4 asks the next 10 from offset 29 and gets the last six. Page 2
    // is served from what is already held.
    EXPECT_EQ(asked, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 10}, {10, 19}, {29, 10}}));

    // An indexer that ignores the offset gives the same items again: that
    // ends its list, and it is not asked a third time.
    TestIndexer deaf([](const IndexerQuery& query) { return NumberedItems(35)({"", "", "", 0, query.limit}); });
    torznab.indexers = {{deaf.Address(), ""}};
    auto other = StartIndexedServer(library.Dir(), torznab, log);
    EXPECT_EQ(SiteOneRows(SiteOneBody(*other, "deaf", 1)).size(), 10u);
    EXPECT_TRUE(SiteOneRows(SiteOneBody(*other, "deaf", 2)).empty()) << "the same ten items stand once";
    EXPECT_TRUE(SiteOneRows(SiteOneBody(*other, "deaf", 3)).empty());
    // Page 2's query brought only repeats, so page 3 asks nothing more.
    EXPECT_EQ(deaf.Queries().size(), 2u);
}

TEST(TorznabSitesTest, AWaitingSearchHoldsUpNoOtherRequest) {
    // The indexer delays 1500 ms, and the search runs on its own thread so the test can make other
    // requests meanwhile.
    TestIndexer slow([](const IndexerQuery&) { return TorznabDocument(HashItem("Late", kHashA, 1, 1)); }, 1500ms);
    TempLibrary library;
    LogLines log;
    TorznabOptions torznab;
    torznab.indexers = {{slow.Address(), ""}};
    auto server = StartIndexedServer(library.Dir(), torznab, log);
    auto search = std::async(std::launch::async, [&] { return SiteOneRows(SiteOneBody(*server, "late", 1)); });
    // Once the indexer has recorded the query, the search is known to be blocked waiting on it.
    ASSERT_TRUE(vidmora::testing::PollUntil([&] { return !slow.Queries().empty(); }, 3s));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(HttpGet(server->HttpBase() + "/tongji.html").status, 200);
    EXPECT_NE(AskServer(server->LinkPort(), "vmhome"), "");
    // The search must still be pending, or the quick answers above would prove nothing about
    // concurrency.
    EXPECT_EQ(search.wait_for(0s), std::future_status::timeout) << "the slow search was still waiting";
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1000ms);
    const std::vector<Row> rows = search.get();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].hash, kHashA);
}

}  // namespace
}  // namespace vidmora::server::test
