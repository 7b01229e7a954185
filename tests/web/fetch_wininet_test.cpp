/*
 * Exercises what FetchWithWinInet does on its own against local servers: which default header
 * lines it adds and in what order, how the caller's lines survive, and which body it sends. It
 * also covers its handling of 301 answers with automatic following off, the process-wide cookie
 * store, and long header blocks. Other cases take it through a proxy and TLS, and check what comes
 * back when a connection is refused, closes early or goes silent. SentLines and
 * IndexOfLineStarting turn a recorded raw request into header lines and find their positions, so
 * tests can check order and absence.
 */
#include "web/fetch_wininet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/support/loopback_http.h"
#include "web/curl_transfer.h"
#include "text/encoding.h"

namespace vidmora {
namespace {

using testing::LoopbackHttpServer;
using testing::OkReply;
using testing::ScriptedHttpServer;
using testing::ScriptedReply;
using testing::TimeOf;
using namespace std::chrono_literals;

// The request's header lines, in the order they were sent.
std::vector<std::string> SentLines(const std::string& request) {
    // Splits only the part before the blank line, so element 0 is the request line and the body is
    // ignored.
    std::vector<std::string> lines;
    for (const Text& line : SplitText(request.substr(0, request.find("\r\n\r\n")), "\r\n")) lines.push_back(line);
    return lines;
}

// Returns lines.size() when no line matches, which the tests read as absent and which sorts after
// every found line.
std::size_t IndexOfLineStarting(const std::vector<std::string>& lines, const std::string& start) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].starts_with(start)) return i;
    }
    return lines.size();
}

TEST(FetchWithWinInet, AddsDefaultLinesInOrderAndAsksForThePathOnly) {
    ScriptedHttpServer server([](const std::string&) { return OkReply("ok"); });
    WinInetRequest request;
    request.address = server.Url("/Dir/Page?q=1");
    EXPECT_EQ(FetchWithWinInet(request), "ok");

    ASSERT_EQ(server.Requests().size(), 1u);
    auto lines = SentLines(server.Requests()[0]);
    // The request line asks for the path and query only, not the whole address.
    EXPECT_EQ(lines[0], "GET /Dir/Page?q=1 HTTP/1.1");
    EXPECT_EQ(lines[IndexOfLineStarting(lines, "Host:")], "Host: 127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(lines[IndexOfLineStarting(lines, "User-Agent:")], "User-Agent: " + std::string(kDefaultAgent));
    std::size_t referer = IndexOfLineStarting(lines, "Referer: " + request.address);
    std::size_t accept = IndexOfLineStarting(lines, "Accept: */*");
    std::size_t language = IndexOfLineStarting(lines, "Accept-Language: zh-cn");
    std::size_t type = IndexOfLineStarting(lines, "Content-Type: application/x-www-form-urlencoded");
    // Each default line must come after the one before it; the last check confirms Content-Type
    // was found, and with it all four.
    EXPECT_LT(referer, accept);
    EXPECT_LT(accept, language);
    EXPECT_LT(language, type);
    EXPECT_LT(type, lines.size());

    // The block actually sent is written back into request.headers; User-Agent is sent but is not
    // part of it.
    EXPECT_EQ(request.headers, "Referer: " + request.address +
                                   "\r\nAccept: */*\r\nAccept-Language: zh-cn"
                                   "\r\nContent-Type: application/x-www-form-urlencoded");
    // Here the header text starts with the status line and lacks the final line break.
    EXPECT_EQ(request.response_headers, "HTTP/1.1 200 OK\r\nContent-Length: 2");
    EXPECT_EQ(request.location, request.response_headers);  // no Location: the whole header text
}

TEST(FetchWithWinInet, KeepsTheCallersOwnLines) {
    ScriptedHttpServer server([](const std::string&) { return OkReply(""); });
    WinInetRequest request;
    request.address = server.Url("/");
    request.headers = "Accept: text/html\r\nUser-Agent: Own/1.0\r\nReferer: http://elsewhere/";
    FetchWithWinInet(request);
    auto lines = SentLines(server.Requests().at(0));
    // Caller lines go out once each. Defaults are added only for names the caller did not give,
    // and they come after the caller's lines.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "User-Agent: Own/1.0"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Accept: text/html"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Referer: http://elsewhere/"), 1);
    EXPECT_EQ(IndexOfLineStarting(lines, "Accept: */*"), lines.size());
    EXPECT_EQ(request.headers,
              "Accept: text/html\r\nUser-Agent: Own/1.0\r\nReferer: http://elsewhere/"
              "\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded");
}

TEST(FetchWithWinInet, PostsTheBodyBytesOrTheBodyText) {
    ScriptedHttpServer server([](const std::string&) { return OkReply(""); });
    WinInetRequest with_text;
    with_text.address = server.Url("/form");
    with_text.method = kMethodPost;
    with_text.body_text = "q=1";
    FetchWithWinInet(with_text);
    EXPECT_EQ(with_text.body_bytes, "q=1");  // the body bytes receive the text sent

    WinInetRequest with_bytes = with_text;
    // The copy keeps body_text; headers are cleared because the call above wrote the default block
    // into them.
    with_bytes.headers.clear();
    // Non-empty body_bytes are sent as they are, zero byte included.
    with_bytes.body_bytes = std::string("b\0y", 3);
    FetchWithWinInet(with_bytes);

    WinInetRequest get = with_text;
    get.headers.clear();
    // This copy still carries body bytes, yet a GET sends none.
    get.method = kMethodGet;
    FetchWithWinInet(get);

    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_TRUE(requests[0].starts_with("POST /form HTTP/1.1\r\n"));
    EXPECT_TRUE(requests[0].ends_with("\r\n\r\nq=1"));
    EXPECT_TRUE(requests[1].ends_with(std::string("\r\n\r\nb\0y", 7)));
    EXPECT_TRUE(requests[2].starts_with("GET /form HTTP/1.1\r\n"));
    EXPECT_TRUE(requests[2].ends_with("\r\n\r\n"));  // a GET carries no body
}

// Even with automatic following off, a 301 is followed. Its bare-root Location is joined to the
// original path and query, and the headers returned are those of the final answer.
TEST(FetchWithWinInet, PermanentRedirectAsksTheNewHostForTheSamePath) {
    LoopbackHttpServer target;
    std::string asked_for;
    target.server().Get("/a/b", [&](const httplib::Request& req, httplib::Response& res) {
        asked_for = req.target;
        res.set_content("moved here", "text/plain");
    });
    target.Start();
    LoopbackHttpServer old_place;
    const std::string target_root = "http://127.0.0.1:" + std::to_string(target.port());
    old_place.server().Get(".*", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 301;
        res.set_header("Location", target_root);
    });
    old_place.Start();

    WinInetRequest request;
    request.address = old_place.Url("/a/b?x=1");
    request.no_auto_redirect = true;
    EXPECT_EQ(FetchWithWinInet(request), "moved here");
    EXPECT_EQ(asked_for, "/a/b?x=1");
    EXPECT_TRUE(request.response_headers.starts_with("HTTP/1.1 200 OK")) << request.response_headers;
}

TEST(FetchWithWinInet, PermanentRedirectsEndAtTheTenthAnswer) {
    LoopbackHttpServer server;
    std::atomic<int> asked{0};
    const std::string root = "http://127.0.0.1:" + std::to_string(server.port());
    server.server().Get(".*", [&](const httplib::Request&, httplib::Response& res) {
        ++asked;
        res.status = 301;
        res.set_header("Location", root);
        res.set_content("again", "text/plain");
    });
    server.Start();

    WinInetRequest request;
    request.address = server.Url("/loop");
    request.no_auto_redirect = true;
    EXPECT_EQ(FetchWithWinInet(request), "again");
    // Every request is sent back to the server's own root with another 301. The chain stops after
    // kMaxRedirects requests, keeps the last answer's body and sets an error.
    EXPECT_EQ(asked, kMaxRedirects);
    EXPECT_EQ(request.error, "the redirects went on past 10 requests");
    EXPECT_EQ(request.location, root);  // what the last answer gave
    EXPECT_TRUE(request.response_headers.starts_with("HTTP/1.1 301 Moved Permanently"));
}

TEST(FetchWithWinInet, ProcessCookieStoreSendsCookiesUnlessCookiesAreGiven) {
    // The store is shared by the whole process, so it is emptied before and after to keep other
    // tests' cookies out.
    ClearProcessCookieStore();
    LoopbackHttpServer server;
    std::vector<std::string> received;
    // Handlers may run on server threads, so appends to received are serialised.
    std::mutex mutex;
    server.server().Get("/set", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "s=1; Path=/");
    });
    server.server().Get("/echo", [&](const httplib::Request& req, httplib::Response&) {
        std::lock_guard lock(mutex);
        received.push_back(req.get_header_value("Cookie"));
    });
    server.Start();

    WinInetRequest set;
    set.address = server.Url("/set");
    FetchWithWinInet(set);
    EXPECT_EQ(set.new_cookies, "s=1");

    // Cookies left unset take what the store holds, while an empty string given on purpose sends
    // no Cookie line, which reads back as "".
    WinInetRequest from_store;
    from_store.address = server.Url("/echo");
    FetchWithWinInet(from_store);

    WinInetRequest given_empty;
    given_empty.address = server.Url("/echo");
    given_empty.cookies = "";
    FetchWithWinInet(given_empty);

    EXPECT_EQ(received, (std::vector<std::string>{"s=1", ""}));
    ClearProcessCookieStore();
}

TEST(FetchWithWinInet, ReadsHeaderBlocksOfAnyLength) {
    std::string filler;
    // Forty lines of about 215 bytes each push the block past 5000 bytes, ahead of the Location
    // line.
    for (int i = 0; i < 40; ++i) filler += "X-Filler-" + std::to_string(i) + ": " + std::string(200, 'f') + "\r\n";
    ScriptedHttpServer server([&](const std::string&) {
        return ScriptedReply{"HTTP/1.1 302 Found\r\n" + filler + "Location: http://far/away\r\nContent-Length: 0\r\n\r\n"};
    });
    WinInetRequest request;
    request.address = server.Url("/");
    request.no_auto_redirect = true;
    FetchWithWinInet(request);
    EXPECT_GT(request.response_headers.size(), 5000u);
    EXPECT_EQ(request.location, "http://far/away");
    EXPECT_TRUE(request.response_headers.ends_with("Location: http://far/away\r\nContent-Length: 0"));
}

TEST(FetchWithWinInet, GoesThroughTheProxyForPlainHttp) {
    ScriptedHttpServer proxy([](const std::string&) { return OkReply("via proxy"); });
    WinInetRequest request;
    request.address = "http://example.invalid/page?q=2";
    request.proxy = "127.0.0.1:" + std::to_string(proxy.port());
    EXPECT_EQ(FetchWithWinInet(request), "via proxy");
    ASSERT_EQ(proxy.Requests().size(), 1u);
    // Plain http through a proxy sends the absolute address in the request line.
    EXPECT_TRUE(proxy.Requests()[0].starts_with("GET http://example.invalid/page?q=2 HTTP/1.1\r\n"));
}

TEST(FetchWithWinInet, HttpsAddressesSpeakTls) {
    ScriptedHttpServer server([](const std::string&) { return ScriptedReply{}; });
    WinInetRequest request;
    // An upper-case scheme still counts as https; the short limits end the call, since the
    // handshake never completes.
    request.address = "HTTPS://127.0.0.1:" + std::to_string(server.port()) + "/";
    request.limits = {1s, 1s};
    EXPECT_EQ(FetchWithWinInet(request), "");  // this server never answers the handshake
    auto requests = server.WaitForRequests(1);
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_FALSE(requests[0].empty());
    EXPECT_EQ(requests[0][0], '\x16');  // a TLS handshake record, not "GET"
}

TEST(FetchWithWinInet, RefusedConnectionGivesNothing) {
    WinInetRequest request;
    request.address = "http://127.0.0.1:" + std::to_string(testing::RefusingPort()) + "/";
    // Set beforehand so the test can see it cleared.
    request.location = "before";
    EXPECT_EQ(FetchWithWinInet(request), "");
    EXPECT_EQ(request.response_headers, "");
    EXPECT_EQ(request.location, "");
}

TEST(FetchWithWinInet, ServerClosingMidBodyGivesThePartialBody) {
    ScriptedHttpServer server([](const std::string&) {
        return ScriptedReply{"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n0123456789"};
    });
    WinInetRequest request;
    request.address = server.Url("/");
    // Whatever arrived before the close is returned, though 990 of the promised bytes are missing.
    EXPECT_EQ(FetchWithWinInet(request), "0123456789");
    EXPECT_TRUE(request.response_headers.starts_with("HTTP/1.1 200 OK"));
}

TEST(FetchWithWinInet, SilentServerEndsAtTheIdleLimit) {
    ScriptedHttpServer server([](const std::string&) {
        return ScriptedReply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart", /*hold_open=*/true};
    });
    WinInetRequest request;
    request.address = server.Url("/");
    // After four body bytes the server goes quiet; the one-second idle limit ends the read and
    // keeps those bytes.
    request.limits = {1s, 1s};
    ByteArray body;
    auto took = TimeOf([&] { body = FetchWithWinInet(request); });
    EXPECT_EQ(body, "part");
    EXPECT_GE(took, 900ms);
    EXPECT_LT(took, 5s);
}

// Eight threads of five requests each hit the server and the shared cookie store together.
TEST(FetchWithWinInet, ManyThreadsAtOnce) {
    ClearProcessCookieStore();
    LoopbackHttpServer server;
    server.server().Get("/n", [](const httplib::Request& req, httplib::Response& res) {
        res.set_header("Set-Cookie", "t" + req.get_param_value("i") + "=1");
        res.set_content("n" + req.get_param_value("i"), "text/plain");
    });
    server.Start();
    constexpr int kThreads = 8;
    std::vector<ByteArray> bodies(kThreads);
    {
        // The threads live in this block, so leaving it joins them all before the bodies are
        // checked; each writes only its own slot.
        std::vector<std::jthread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&, i] {
                for (int round = 0; round < 5; ++round) {
                    WinInetRequest request;
                    request.address = server.Url("/n?i=" + std::to_string(i));
                    bodies[i] = FetchWithWinInet(request);
                }
            });
        }
    }
    for (int i = 0; i < kThreads; ++i) EXPECT_EQ(bodies[i], "n" + std::to_string(i));
    ClearProcessCookieStore();
}

}  // namespace
}  // namespace vidmora
