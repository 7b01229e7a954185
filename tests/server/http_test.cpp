// The HTTP side through libcurl: redirects, media with Range, the two search
// sites read the way the client scrapes them, and requests that try to leave
// the library.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "server/ids.h"
#include "tests/server/client_view.h"
#include "tests/server/test_library.h"
#include "tests/support/temp_dir.h"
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

// Each erase leaves the search at the same position, so the text already passed is not scanned
// again. For example, removing "/" from "a/b/c" gives "abc".
std::string RemoveAll(std::string text, const std::string& what) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.erase(at, what.size());
    return text;
}

// Runs on the shared server and standard library of StandardServerTest, reached through the static
// server_ and library_.
class HttpTest : public StandardServerTest {
protected:
    static std::string Url(const std::string& path) { return server_->HttpBase() + path; }
    static std::string Key(const std::string& address) { return server_->Signer().Key(address); }
    // A play or media path with the key the server gives out for it.
    static std::string Signed(const std::string& path) { return server_->Signer().SignedPath(path); }
    // A redirect of this server: only the key it issued for the address opens it.
    static std::string Go(const std::string& address, const std::string& key = "") {
        // Every byte of the address is percent-encoded, so a '%', '&' or CR LF inside it reaches
        // the server as data rather than breaking the query. An empty key stands for the issued
        // one, which is why the case with no key at all is written out by hand in the table below.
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
    // Each case gives a path, its status and the expected Location. A lower-cased id still finds
    // alpha, and alpha's quality 3 leads to its one media. Beta's quality 2 leads to betaHd, and
    // qualities with no media, as well as unknown ids, give 404. Keys that are missing, belong to
    // another quality or are made up give 403. /go refuses a file: address and an address carrying
    // CR LF even when the key is valid.
    const std::vector<Case> cases = {
        {Signed("/play/" + s.alpha + "/1"), 302, Url(Signed("/media/" + s.alpha))},
        {"/play/" + AsciiLower(s.alpha) + "/3?key=" + Key("/play/" + s.alpha + "/3"), 302,
         Url(Signed("/media/" + s.alpha))},
        {Signed("/play/" + s.beta + "/1"), 302, Url(Signed("/media/" + s.beta))},
        {Signed("/play/" + s.beta + "/2"), 302, Url(Signed("/media/" + s.betaHd))},
        {Signed("/play/" + s.beta + "/3"), 404, ""},
        {Signed("/play/" + s.alpha + "/0"), 404, ""},
        {Signed("/play/" + std::string(40, 'A') + "/1"), 404, ""},
        // An id can be worked out from a hash; without its key it opens nothing.
        {"/play/" + s.alpha + "/1", 403, ""},
        {"/play/" + s.alpha + "/1?key=" + Key("/play/" + s.alpha + "/2"), 403, ""},
        {"/play/" + s.alpha + "/1?key=" + std::string(40, '0'), 403, ""},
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
        // Refused requests must carry no Location at all, because their expected value is the
        // empty string.
        EXPECT_EQ(r.Header("Location"), c.location) << c.path;
        // The client reads the header by its exact name.
        if (!c.location.empty()) {
            // Checks the raw header text, so the exact capitalisation "Location" is what passes,
            // not just a match ignoring case.
            EXPECT_NE(r.headers.find("\r\nLocation: "), std::string::npos) << c.path;
        }
    }
}

TEST_F(HttpTest, MediaIsServedWholeOrByRange) {
    // The served bytes are compared with the fixture file, byte for byte.
    const std::string clip = ReadFile(FixtureClip("clip-sound.mp4"));
    const std::string size = std::to_string(clip.size());
    const std::string media = Url(Signed("/media/" + library_->alpha));
    HttpResult whole = HttpGet(media);
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, clip);
    EXPECT_EQ(whole.Header("Content-Type"), "video/mp4");
    EXPECT_EQ(whole.Header("Content-Length"), size);
    EXPECT_EQ(whole.Header("Accept-Ranges"), "bytes");

    struct Case {
        std::string range;
        long status;
        // The expected answer is the slice that starts at first and runs for length bytes, taken
        // from the clip.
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
        // Anything but plain digits is no range at all: a suffix is only "-N".
        {"bytes=abc-5", 200, 0, n, ""},
        {"bytes=+5-10", 200, 0, n, ""},
        {"bytes=0x10-20", 200, 0, n, ""},
        {"bytes=5-+10", 200, 0, n, ""},
        {"bytes= -5x", 200, 0, n, ""},
        {"bytes=99999999999999999999-", 200, 0, n, ""},
        {"bytes=0-99999999999999999999", 200, 0, n, ""},
        {"bytes=-99999999999999999999", 200, 0, n, ""},
        {"bytes=10-5", 200, 0, n, ""},
        {"bytes=-", 200, 0, n, ""},
        {"items=0-5", 200, 0, n, ""},
        {"bytes=99999999999-99999999999", 416, 0, 0, "bytes */" + size},
        {"bytes=-0", 416, 0, 0, "bytes */" + size},
    };
    for (const Case& c : cases) {
        HttpResult r = HttpGet(media, {"Range: " + c.range});
        EXPECT_EQ(r.status, c.status) << c.range;
        EXPECT_EQ(r.Header("Content-Range"), c.contentRange) << c.range;
        // A 416 carries no body to compare, so only Content-Range is checked for it.
        if (c.status == 416) continue;
        EXPECT_EQ(r.body, clip.substr(c.first, c.length)) << c.range;
        EXPECT_EQ(r.Header("Content-Length"), std::to_string(c.length)) << c.range;
    }
    // This request with the fourth argument set must still report the full size as its
    // Content-Length.
    HttpResult head = HttpGet(media, {}, false, true);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.Header("Content-Length"), size);

    // If-Range: a part only while the validator names this very file.
    const std::string etag = whole.Header("ETag"), modified = whole.Header("Last-Modified");
    ASSERT_FALSE(etag.empty());
    ASSERT_FALSE(modified.empty());
    // Only the strong ETag or the exact Last-Modified keeps the range. The weak form of the same
    // ETag, another tag, another date or text that is no validator at all sends back the whole
    // file with 200.
    const std::vector<std::pair<std::string, long>> validators = {
        {etag, 206}, {modified, 206}, {"\"other\"", 200}, {"W/" + etag, 200},
        {"Thu, 01 Jan 1970 00:00:00 GMT", 200}, {"nonsense", 200}};
    for (const auto& [validator, status] : validators) {
        HttpResult r = HttpGet(media, {"Range: bytes=10-19", "If-Range: " + validator});
        EXPECT_EQ(r.status, status) << validator;
        EXPECT_EQ(r.body, status == 206 ? clip.substr(10, 10) : clip) << validator;
    }
}

TEST_F(HttpTest, EveryPathAnswersOnlyRequestsNamingThisServer) {
    const std::string port = std::to_string(server_->HttpPort());
    // The paths cover every kind of route, including signed addresses, the search pages, /go, an
    // update file and an unknown path. Each one is tried with every Host below.
    const std::vector<std::string> paths = {Signed("/play/" + library_->alpha + "/1"),
                                            Signed("/media/" + library_->alpha),
                                            "/banner/1",
                                            "/?keyword=alpha",
                                            "/search/alpha/1.html",
                                            "/view/" + library_->series,
                                            "/tongji.html",
                                            Go("http://example.org/a.mp4"),
                                            "/update/Vidmora-4.7.zip",
                                            "/no/such/path"};
    struct Case {
        std::string host;
        bool answered;
    };
    // The loopback names and addresses, with or without this port and in any letter case, are
    // answered. Another port, another loopback address, and names that only begin with a loopback
    // name all get 421.
    const std::vector<Case> hosts = {
        {"127.0.0.1:" + port, true},     {"127.0.0.1", true},           {"localhost:" + port, true},
        {"LocalHost", true},             {"[::1]:" + port, true},       {"[::1]", true},
        {"attacker.example:" + port, false}, {"attacker.example", false}, {"127.0.0.1:1", false},
        {"127.0.0.1.attacker.example", false}, {"localhost.attacker.example:" + port, false},
        {"127.0.0.2:" + port, false},   {"[::2]:" + port, false},
    };
    for (const std::string& path : paths) {
        for (const Case& c : hosts) {
            HttpResult r = HttpGet(Url(path), {"Host: " + c.host});
            if (c.answered) {
                EXPECT_NE(r.status, 421) << c.host << " " << path;
            } else {
                EXPECT_EQ(r.status, 421) << c.host << " " << path;
                // A refused request must leak nothing, neither a redirect target nor page content
                // such as the banner.
                EXPECT_EQ(r.Header("Location"), "") << c.host << " " << path;
                EXPECT_EQ(r.body.find("banner"), std::string::npos) << c.host << " " << path;
            }
            // Every reply carries nosniff and no CORS header, whether it was answered or refused
            // with 421.
            EXPECT_EQ(r.Header("X-Content-Type-Options"), "nosniff") << c.host << " " << path;
            EXPECT_EQ(r.headers.find("Access-Control-"), std::string::npos) << c.host << " " << path;
        }
    }
}

TEST_F(HttpTest, MediaWithoutItsKeyIsRefused) {
    // A media key opens only its own exact path. The key of the series' media path, or of the same
    // id's play path, is refused just like a missing or empty key.
    for (const std::string& id : {library_->alpha, library_->beta, library_->betaHd}) {
        EXPECT_EQ(HttpGet(Url(Signed("/media/" + id))).status, 200) << id;
        EXPECT_EQ(HttpGet(Url("/media/" + id)).status, 403) << id;
        EXPECT_EQ(HttpGet(Url("/media/" + id + "?key=")).status, 403) << id;
        EXPECT_EQ(HttpGet(Url("/media/" + id + "?key=" + Key("/media/" + library_->series))).status, 403) << id;
        EXPECT_EQ(HttpGet(Url("/media/" + id + "?key=" + Key("/play/" + id + "/1"))).status, 403) << id;
    }
}

// A file of the library swapped for a link to one outside it after the
// scan: neither the banner nor the media path may follow it.
TEST(HttpContainment, AFileSwappedForALinkLeadingOutsideIsNotServed) {
    vidmora::testing::TempDir outside("vidmora-outside");
    const std::filesystem::path outside_dir = outside.path();
    const std::filesystem::path secret = outside_dir / "secret.txt";
    std::ofstream(secret) << "secret outside the library";
    TempLibrary library;
    const std::string clip = library.AddClip("films/Clip.mp4");
    library.AddFile("banners/one.png", "banner one");
    library.WriteCatalogue("banner films/Clip.mp4 banners/one.png\n");
    // The server is started before any swap, so the file and folder it scanned are replaced
    // afterwards, while it runs.
    std::unique_ptr<CompanionServer> server = StartServer(library.Dir());
    ASSERT_TRUE(server);
    const std::string banner = server->HttpBase() + "/banner/1";
    const std::string media = server->HttpBase() + server->Signer().SignedPath("/media/" + clip);
    // These two checks confirm that both addresses work before anything is replaced.
    ASSERT_EQ(HttpGet(banner).body, "banner one");
    ASSERT_EQ(HttpGet(media).status, 200);

    struct Case {
        std::string what, address;
        std::filesystem::path file;
    };
    const std::vector<Case> cases = {{"banner", banner, library.Dir() / "banners/one.png"},
                                     {"media", media, library.Dir() / "films/Clip.mp4"}};
    for (const Case& c : cases) {
        // The scanned file is replaced in place by a symlink to the secret outside the library.
        std::filesystem::remove(c.file);
        std::filesystem::create_symlink(secret, c.file);
        HttpResult r = HttpGet(c.address);
        // A 404 is expected, and the body must not contain the secret text.
        EXPECT_EQ(r.status, 404) << c.what;
        EXPECT_EQ(r.body.find("secret"), std::string::npos) << c.what;
    }
    // A folder on the way swapped for a link outside is caught the same way.
    std::filesystem::remove_all(library.Dir() / "banners");
    // The banners folder now leads outside the library, and a copy of the secret there bears the
    // banner's own file name. Only the absence of the secret in the body is checked here.
    std::filesystem::create_symlink(outside_dir, library.Dir() / "banners");
    std::filesystem::copy_file(secret, outside_dir / "one.png");
    EXPECT_EQ(HttpGet(banner).body.find("secret"), std::string::npos);
}

// Subtitle files of a torrent are listed under the play address of the video
// they are named after (or of its only video), each with its own key; the
// list opens only with the play address's key.
TEST(HttpSubtitles, APlayAddressListsTheSubtitlesOfItsVideo) {
    TempLibrary library;
    // Two videos share one torrent, so a subtitle is matched by name: Film.zh.srt goes to Film,
    // and Notes.srt matches neither video.
    const std::string film = library.AddClip("torrents/Subbed/Film.mp4");
    const std::string extra = library.AddClip("torrents/Subbed/Extra.mp4", "clip-silent.mp4");
    library.AddFile("torrents/Subbed/Film.zh.srt", "1\n00:00:00,000 --> 00:00:05,000\nfilm\n");
    library.AddFile("torrents/Subbed/Notes.srt", "1\n00:00:00,000 --> 00:00:05,000\nnotes\n");
    library.AddTorrent("torrents/Subbed");
    // Solo has only one video, so its subtitle is listed whatever its name, and its upper-case
    // .ASS extension still counts.
    const std::string solo = library.AddClip("torrents/Solo/Solo.mp4");
    library.AddFile("torrents/Solo/Any Name.ASS", "[Script Info]\n");
    library.AddTorrent("torrents/Solo");
    // Loose is in no torrent, so its subtitle is not listed even though it is named after it.
    const std::string loose = library.AddClip("films/Loose.mp4");
    library.AddFile("films/Loose.srt", "1\n00:00:00,000 --> 00:00:05,000\nloose\n");
    std::unique_ptr<CompanionServer> server = StartServer(library.Dir());
    ASSERT_TRUE(server);
    const RedirectSigner& signer = server->Signer();
    // The list is opened with the key of the play address itself, without "/subs".
    auto list_of = [&](const std::string& gcid) {
        return server->HttpBase() + "/play/" + gcid + "/1/subs?key=" + signer.Key("/play/" + gcid + "/1");
    };
    auto media_of = [&](const std::string& relative) {
        // The media id of a file is the SHA-1 hex of its path relative to the library.
        return server->HttpBase() + signer.SignedPath("/media/" + Sha1Hex(relative));
    };

    struct Case {
        std::string what, address;
        long status;
        std::string body;
    };
    // Each line of a list gives a signed media address, then a tab, then the subtitle's file name.
    const std::vector<Case> cases = {
        {"named after the video", list_of(film), 200, media_of("torrents/Subbed/Film.zh.srt") + "\tFilm.zh.srt\n"},
        {"none named after it", list_of(extra), 200, ""},
        {"the only video", list_of(solo), 200, media_of("torrents/Solo/Any Name.ASS") + "\tAny Name.ASS\n"},
        {"a loose file", list_of(loose), 200, ""},
        {"no key", server->HttpBase() + "/play/" + film + "/1/subs", 403, ""},
        {"another video's key",
         server->HttpBase() + "/play/" + film + "/1/subs?key=" + signer.Key("/play/" + extra + "/1"), 403, ""},
        {"the media key", server->HttpBase() + "/play/" + film + "/1/subs?key=" + signer.Key("/media/" + film), 403,
         ""},
        {"an unknown video", list_of(std::string(40, 'A')), 404, ""},
    };
    for (const Case& c : cases) {
        HttpResult r = HttpGet(c.address);
        EXPECT_EQ(r.status, c.status) << c.what;
        if (c.status == 200) {
            EXPECT_EQ(r.body, c.body) << c.what;
        }
    }
    // The listed address sends the subtitle itself; without its key nothing.
    EXPECT_EQ(HttpGet(media_of("torrents/Subbed/Film.zh.srt")).body,
              "1\n00:00:00,000 --> 00:00:05,000\nfilm\n");
    // The same subtitle address without its key is refused.
    EXPECT_EQ(HttpGet(server->HttpBase() + "/media/" + Sha1Hex("torrents/Subbed/Film.zh.srt")).status, 403);
}

TEST_F(HttpTest, BannersStatisticsAndUpdates) {
    // Banners are numbered from 1, so number 0 and the number past the two banners give 404.
    EXPECT_EQ(HttpGet(Url("/banner/1")).body, "banner one");
    EXPECT_EQ(HttpGet(Url("/banner/2")).body, "banner two");
    EXPECT_EQ(HttpGet(Url("/banner/3")).status, 404);
    EXPECT_EQ(HttpGet(Url("/banner/0")).status, 404);
    // Each request for /tongji.html adds one to the start count. After two requests the second
    // page shows before+2, and the server's count agrees.
    long long before = server_->StartCount();
    EXPECT_EQ(HttpGet(Url("/tongji.html")).status, 200);
    EXPECT_NE(HttpGet(Url("/tongji.html")).body.find(std::to_string(before + 2)), std::string::npos);
    EXPECT_EQ(server_->StartCount(), before + 2);
    // Update files are served from the library, the zip with application/zip and its .sig beside
    // it.
    HttpResult update = HttpGet(Url("/update/Vidmora-4.7.zip"));
    EXPECT_EQ(update.status, 200);
    EXPECT_EQ(update.body, "zip bytes");
    EXPECT_EQ(update.Header("Content-Type"), "application/zip");
    EXPECT_EQ(HttpGet(Url("/update/Vidmora-4.7.zip.sig")).body, "signature bytes");
    EXPECT_EQ(HttpGet(Url("/view/" + library_->series)).status, 200);
    EXPECT_EQ(HttpGet(Url("/detail/" + library_->series + ".html")).status, 200);
}

TEST_F(HttpTest, NoRequestReachesAFileByItsPath) {
    // The paths try reaching library files and system files directly or through "..", plain or
    // percent-encoded, under every route.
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
        // Any refusal of 400 or above passes. The body must hold neither catalogue text
        // ("recommend") nor the start of a passwd file ("root:").
        EXPECT_GE(r.status, 400) << path;
        EXPECT_EQ(r.body.find("recommend"), std::string::npos) << path;
        EXPECT_EQ(r.body.find("root:"), std::string::npos) << path;
    }
}

// A library of 23 films called "Film nn" and one with an awkward name.
class SearchTest : public ::testing::Test {
protected:
    // One library and server serve the whole suite and are deleted in TearDownTestSuite.
    // hashes_[i-1] holds the id of "Film i".
    static void SetUpTestSuite() {
        library_ = new TempLibrary();
        for (int i = 1; i <= 23; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "films/Film %02d.mp4", i);
            hashes_.push_back(Sha1Hex(name));
            // File i is 1000+i bytes long, so every film shows as "1.0 KB". With 23 films at ten
            // rows a page there are three pages, and the last holds three rows.
            library_->AddFile(name, std::string(static_cast<std::size_t>(1000 + i), 'x'));
        }
        odd_ = Sha1Hex("odd.mp4");
        // The file is 3 MiB, which shows as "3.0 MB".
        library_->AddFile("odd.mp4", std::string(3 << 20, 'x'));
        // These names are for the tests of matching in other scripts and letter cases.
        library_->AddFile("中文片名.mp4", "x");
        library_->AddFile("Été Ärger ΔΕΛΤΑ Привет ＣＡＳＥ.mp4", "x");
        // The catalogue gives odd.mp4 a name full of characters the scrapers cut on. The test
        // below expects them to come out in their full-width forms.
        library_->WriteCatalogue("name odd.mp4 Magnet \"odd\" <b> & 100%\n");
        // The pointer is taken out of its unique_ptr here and deleted by hand in
        // TearDownTestSuite.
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
    // The keyword is sent the way the client sends it: GBK bytes, percent-encoded.
    static std::string Keyword(const std::string& utf8) { return PercentEncodeUtf8(Utf8ToGbkText(utf8)); }

    struct Row {
        std::string name, hash, size;
    };
    // The last "&page=" link gives the last page number, or "" when there are no links. Rows are
    // cut from the table region, one for each span from a "t_" cell up to "magnet". Each row
    // yields its link text as the name, its /view/ id as the hash and its td text as the size.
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
        // Full-width colons and every '/' are stripped first, so the pager reads as "页1…页" and the
        // last page number sits between those markers.
        text = RemoveAll(RemoveAll(text, Gbk("：")), "/");
        std::string last = Between(text, Gbk("页1"), Gbk("页"));
        std::vector<Row> rows;
        for (std::string item : AllBetween(text, "href=\"magnet", "<img src=")) {
            // Removing '&' and ':' turns each magnet link into "xt=urnbtih<hash>dn=…", so the hash
            // is read up to "dn=".
            item = RemoveAll(RemoveAll(item, "&"), ":");
            rows.push_back({Between(item, " title=\"", "\">"), Between(item, "xt=urnbtih", "dn="), ""});
        }
        // Sizes are found apart from the links and matched to the rows by position, which is why
        // their counts must be equal.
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
    // Page one shows ten rows and a last page of 3. An upper-case keyword finds the same films.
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

    // A page past the last has no rows, and a search with no results has no page links at all.
    EXPECT_TRUE(SiteOne("film", 4).second.empty()) << "past the last page";
    auto [none_last, none] = SiteOne("no such film", 1);
    EXPECT_EQ(none_last, "") << "no page links at all when nothing is found";
    EXPECT_TRUE(none.empty());

    auto [one_last, chinese] = SiteOne("中文", 1);
    EXPECT_EQ(one_last, "1") << "a single page still has its page link";
    ASSERT_EQ(chinese.size(), 1u);
    EXPECT_EQ(chinese[0].name, Gbk("中文片名"));

    // The keyword "magnet" matches only the odd name, and its row stays whole despite the quotes
    // and brackets in it.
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
    // A keyword made of the pager's own text still leaves 1 as the last page, so the keyword does
    // not stand where the scraper reads the pager.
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
