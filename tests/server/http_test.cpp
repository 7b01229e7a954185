// The HTTP side through libcurl: redirects, media with Range, the two search
// sites read the way the client scrapes them, and requests that try to leave
// the library.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "server/ids.h"
#include "tests/server/client_view.h"
#include "tests/server/test_library.h"
#include "text/encoding.h"
#include "text/percent_coding.h"

namespace vidmora::server::test {
namespace {

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string RemoveAll(std::string text, const std::string& what) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.erase(at, what.size());
    return text;
}

class HttpTest : public StandardServerTest {
protected:
    static std::string Url(const std::string& path) { return server_->HttpBase() + path; }
    static std::string Key(const std::string& address) { return server_->Signer().Key(address); }
    // A redirect of this server: only the key it issued for the address opens it.
    static std::string Go(const std::string& address, const std::string& key = "") {
        return "/go?to=" + PercentEncodeEveryByte(address) + "&key=" + (key.empty() ? Key(address) : key);
    }
};

TEST_F(HttpTest, PlayAddressesRedirectToTheMediaOfTheirQuality) {
    const StandardLibrary& s = *library_;
    struct Case {
        std::string path;
        long status;
        std::string location;
    };
    const std::vector<Case> cases = {
        {"/play/" + s.alpha + "/1", 302, Url("/media/" + s.alpha)},
        {"/play/" + AsciiLower(s.alpha) + "/3", 302, Url("/media/" + s.alpha)},
        {"/play/" + s.beta + "/1", 302, Url("/media/" + s.beta)},
        {"/play/" + s.beta + "/2", 302, Url("/media/" + s.betaHd)},
        {"/play/" + s.beta + "/3", 404, ""},
        {"/play/" + s.alpha + "/0", 404, ""},
        {"/play/" + std::string(40, 'A') + "/1", 404, ""},
        {Go("http://example.org/a%20b.mp4"), 302, "http://example.org/a%20b.mp4"},
        {Go("http://example.org/a%20b.mp4", "0000000000000000000000000000000000000000"), 403, ""},
        {Go("http://example.org/a%20b.mp4", Key("http://example.org/other.mp4")), 403, ""},
        {"/go?to=" + PercentEncodeEveryByte("http://example.org/a%20b.mp4"), 403, ""},
        {Go("file:///etc/passwd"), 403, ""},
        {Go("http://x/\r\nSet-Cookie: a=b"), 403, ""},
    };
    for (const Case& c : cases) {
        HttpResult r = HttpGet(Url(c.path));
        EXPECT_EQ(r.status, c.status) << c.path;
        EXPECT_EQ(r.Header("Location"), c.location) << c.path;
        // The client reads the header by its exact name.
        if (!c.location.empty()) {
            EXPECT_NE(r.headers.find("\r\nLocation: "), std::string::npos) << c.path;
        }
    }
}

TEST_F(HttpTest, MediaIsServedWholeOrByRange) {
    const std::string clip = ReadFile(FixtureClip("clip-sound.mp4"));
    const std::string size = std::to_string(clip.size());
    HttpResult whole = HttpGet(Url("/media/" + library_->alpha));
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, clip);
    EXPECT_EQ(whole.Header("Content-Type"), "video/mp4");
    EXPECT_EQ(whole.Header("Content-Length"), size);
    EXPECT_EQ(whole.Header("Accept-Ranges"), "bytes");

    struct Case {
        std::string range;
        long status;
        std::size_t first, length;
        std::string contentRange;
    };
    const std::size_t n = clip.size();
    const std::vector<Case> cases = {
        {"bytes=10-19", 206, 10, 10, "bytes 10-19/" + size},
        {"bytes=0-0", 206, 0, 1, "bytes 0-0/" + size},
        {"bytes=1000-", 206, 1000, n - 1000, "bytes 1000-" + std::to_string(n - 1) + "/" + size},
        {"bytes=-7", 206, n - 7, 7, "bytes " + std::to_string(n - 7) + "-" + std::to_string(n - 1) + "/" + size},
        {"bytes=100-99999999", 206, 100, n - 100, "bytes 100-" + std::to_string(n - 1) + "/" + size},
        {"bytes=-99999999", 206, 0, n, "bytes 0-" + std::to_string(n - 1) + "/" + size},
        {"bytes=" + size + "-", 416, 0, 0, "bytes */" + size},
        {"bytes=0-1,5-6", 200, 0, n, ""},
    };
    for (const Case& c : cases) {
        HttpResult r = HttpGet(Url("/media/" + library_->alpha), {"Range: " + c.range});
        EXPECT_EQ(r.status, c.status) << c.range;
        EXPECT_EQ(r.Header("Content-Range"), c.contentRange) << c.range;
        if (c.status == 416) continue;
        EXPECT_EQ(r.body, clip.substr(c.first, c.length)) << c.range;
        EXPECT_EQ(r.Header("Content-Length"), std::to_string(c.length)) << c.range;
    }
    HttpResult head = HttpGet(Url("/media/" + library_->alpha), {}, false, true);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.Header("Content-Length"), size);
}

TEST_F(HttpTest, BannersStatisticsAndUpdates) {
    EXPECT_EQ(HttpGet(Url("/banner/1")).body, "banner one");
    EXPECT_EQ(HttpGet(Url("/banner/2")).body, "banner two");
    EXPECT_EQ(HttpGet(Url("/banner/3")).status, 404);
    EXPECT_EQ(HttpGet(Url("/banner/0")).status, 404);
    long long before = server_->StartCount();
    EXPECT_EQ(HttpGet(Url("/tongji.html")).status, 200);
    EXPECT_NE(HttpGet(Url("/tongji.html")).body.find(std::to_string(before + 2)), std::string::npos);
    EXPECT_EQ(server_->StartCount(), before + 2);
    HttpResult update = HttpGet(Url("/update/Vidmora-4.7.zip"));
    EXPECT_EQ(update.status, 200);
    EXPECT_EQ(update.body, "zip bytes");
    EXPECT_EQ(update.Header("Content-Type"), "application/zip");
    EXPECT_EQ(HttpGet(Url("/update/Vidmora-4.7.zip.sig")).body, "signature bytes");
    EXPECT_EQ(HttpGet(Url("/view/" + library_->series)).status, 200);
    EXPECT_EQ(HttpGet(Url("/detail/" + library_->series + ".html")).status, 200);
}

TEST_F(HttpTest, NoRequestReachesAFileByItsPath) {
    const std::vector<std::string> paths = {
        "/catalogue.txt",
        "/films/Alpha.mp4",
        "/media/../catalogue.txt",
        "/media/..%2fcatalogue.txt",
        "/../../../etc/passwd",
        "/%2e%2e/%2e%2e/%2e%2e/etc/passwd",
        "/banner/../catalogue.txt",
        "/banner/1/../../catalogue.txt",
        "/update/../catalogue.txt",
        "/update/Vidmora-4.7.zip/../../catalogue.txt",
        "/media/" + library_->alpha + "/../../catalogue.txt",
        "/play/../catalogue.txt",
    };
    for (const std::string& path : paths) {
        HttpResult r = HttpGet(Url(path), {}, true);
        EXPECT_GE(r.status, 400) << path;
        EXPECT_EQ(r.body.find("recommend"), std::string::npos) << path;
        EXPECT_EQ(r.body.find("root:"), std::string::npos) << path;
    }
}

// A library of 23 films called "Film nn" and one with an awkward name.
class SearchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        library_ = new TempLibrary();
        for (int i = 1; i <= 23; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "films/Film %02d.mp4", i);
            hashes_.push_back(Sha1Hex(name));
            library_->AddFile(name, std::string(static_cast<std::size_t>(1000 + i), 'x'));
        }
        odd_ = Sha1Hex("odd.mp4");
        library_->AddFile("odd.mp4", std::string(3 << 20, 'x'));
        library_->AddFile("中文片名.mp4", "x");
        library_->AddFile("Été Ärger ΔΕΛΤΑ Привет ＣＡＳＥ.mp4", "x");
        library_->WriteCatalogue("name odd.mp4 Magnet \"odd\" <b> & 100%\n");
        server_ = StartServer(library_->Dir()).release();
    }
    static void TearDownTestSuite() {
        delete server_;
        delete library_;
    }
    // The page as the client works on it: GBK, then percent-decoded.
    static std::string Page(const std::string& path) {
        HttpResult r = HttpGet(server_->HttpBase() + path);
        EXPECT_EQ(r.status, 200) << path;
        EXPECT_NE(AsciiLower(r.Header("Content-Type")).find("utf-8"), std::string::npos);
        return PercentDecode(Utf8ToGbkText(r.body));
    }
    static std::string Keyword(const std::string& utf8) { return PercentEncodeUtf8(Utf8ToGbkText(utf8)); }

    struct Row {
        std::string name, hash, size;
    };
    static std::pair<std::string, std::vector<Row>> SiteOne(const std::string& keyword, int page) {
        std::string text = Page("/?keyword=" + Keyword(keyword) + "&page=" + std::to_string(page));
        auto pages = AllBetween(text, "&page=", "\"");
        std::string region = Between(text, Gbk(">播放</th>"), ">Copyright");
        std::vector<Row> rows;
        for (const std::string& row : AllBetween(region, "<td class=\"t_\"><", "magnet"))
            rows.push_back({Between(row, "\" target=\"_blank\">", "</a"), Between(row, "/view/", "\" "),
                            Between(row, "<td>", "</td>")});
        return {pages.empty() ? "" : pages.back(), rows};
    }
    static std::pair<std::string, std::vector<Row>> SiteTwo(const std::string& keyword, int page) {
        std::string text = Page("/search/" + Keyword(keyword) + "/" + std::to_string(page) + ".html");
        text = RemoveAll(RemoveAll(text, Gbk("：")), "/");
        std::string last = Between(text, Gbk("页1"), Gbk("页"));
        std::vector<Row> rows;
        for (std::string item : AllBetween(text, "href=\"magnet", "<img src=")) {
            item = RemoveAll(RemoveAll(item, "&"), ":");
            rows.push_back({Between(item, " title=\"", "\">"), Between(item, "xt=urnbtih", "dn="), ""});
        }
        auto sizes = AllBetween(text, Gbk("放\"><a>"), "<a hr");
        for (std::size_t i = 0; i < sizes.size() && i < rows.size(); ++i) rows[i].size = sizes[i];
        EXPECT_EQ(sizes.size(), rows.size());
        return {last, rows};
    }

    static TempLibrary* library_;
    static CompanionServer* server_;
    static std::vector<std::string> hashes_;
    static std::string odd_;
};
TempLibrary* SearchTest::library_ = nullptr;
CompanionServer* SearchTest::server_ = nullptr;
std::vector<std::string> SearchTest::hashes_;
std::string SearchTest::odd_;

TEST_F(SearchTest, SiteOnePagesThroughTheResults) {
    auto [last, rows] = SiteOne("film", 1);
    EXPECT_EQ(last, "3");
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0].name, "Film 01");
    EXPECT_EQ(rows[0].hash, hashes_[0]);
    EXPECT_EQ(rows[0].size, "1.0 KB");
    EXPECT_EQ(rows[9].name, "Film 10");

    auto [last3, rows3] = SiteOne("FILM", 3);
    EXPECT_EQ(last3, "3") << "the last page link stays on the last page";
    ASSERT_EQ(rows3.size(), 3u);
    EXPECT_EQ(rows3[2].hash, hashes_[22]);

    EXPECT_TRUE(SiteOne("film", 4).second.empty()) << "past the last page";
    auto [none_last, none] = SiteOne("no such film", 1);
    EXPECT_EQ(none_last, "") << "no page links at all when nothing is found";
    EXPECT_TRUE(none.empty());

    auto [one_last, chinese] = SiteOne("中文", 1);
    EXPECT_EQ(one_last, "1") << "a single page still has its page link";
    ASSERT_EQ(chinese.size(), 1u);
    EXPECT_EQ(chinese[0].name, Gbk("中文片名"));

    auto [odd_last, odd] = SiteOne("magnet", 1);
    ASSERT_EQ(odd.size(), 1u) << "a name with quotes, brackets and \"magnet\" keeps its row whole";
    EXPECT_EQ(odd[0].hash, odd_);
    EXPECT_EQ(odd[0].size, "3.0 MB");
    EXPECT_EQ(GbkToUtf8(odd[0].name), "Magneｔ ”odd” ＜b＞ ＆ 100%");
}

TEST_F(SearchTest, SiteTwoPagesThroughTheResults) {
    auto [last, rows] = SiteTwo("film", 1);
    EXPECT_EQ(last, "3");
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0].name, "Film 01");
    EXPECT_EQ(rows[0].hash, hashes_[0]);
    EXPECT_EQ(rows[0].size, "1.0 KB");
    auto [last2, rows2] = SiteTwo("film", 3);
    ASSERT_EQ(rows2.size(), 3u);
    EXPECT_EQ(rows2[2].hash, hashes_[22]);
    EXPECT_EQ(SiteTwo("film", 1).first, "3");
    EXPECT_EQ(SiteTwo("中文", 1).first, "1");
    EXPECT_EQ(SiteTwo("页1", 1).first, "1") << "a keyword cannot stand before the pager";
    // Names match in any letter case, in every alphabet that has one (the
    // client can send what GBK holds).
    for (const char* keyword : {"été", "δελτα", "ПРИВЕТ", "привет", "ｃａｓｅ", "片名"}) {
        auto [found_last, found] = SiteTwo(keyword, 1);
        EXPECT_EQ(found.size(), 1u) << keyword;
    }
    // An empty keyword lists everything, as on site one.
    EXPECT_EQ(SiteTwo("", 1).second.size(), 10u);
    auto [odd_last, odd] = SiteTwo("magnet", 1);
    ASSERT_EQ(odd.size(), 1u);
    EXPECT_EQ(odd[0].hash, odd_);
    EXPECT_EQ(odd[0].size, "3.0 MB");
}

}  // namespace
}  // namespace vidmora::server::test
