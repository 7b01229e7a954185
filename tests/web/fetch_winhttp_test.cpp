/*
 * Runs FetchWithWinHttp against local servers that record each raw request, and checks the header
 * lines it sends, which body it sends, how the timeout argument maps to limits, and that failures
 * leave empty results. The second half feeds the same cases through both FetchWithWinHttp and
 * FetchWithWinInet. Fetch and FetchWithCookies fill the request struct of the chosen path and copy
 * its outputs into one shape, so each parameterised test holds both paths to one expectation.
 * Those shared cases cover redirects, character set conversion, address bytes, body size limits,
 * stop requests, cookie merging and error text.
 */
#include "web/fetch_winhttp.h"

#include <gtest/gtest.h>

#include "tests/support/loopback_http.h"
#include "text/encoding.h"
#include "web/fetch_wininet.h"

namespace vidmora {
namespace {

using testing::LoopbackHttpServer;
using testing::OkReply;
using testing::ScriptedHttpServer;
using testing::ScriptedReply;
using testing::TimeOf;
using namespace std::chrono_literals;

// Keeps everything up to and including the line break that ends the last header line, so every
// header line, the last one too, can be searched for as "\r\n" + line + "\r\n".
std::string HeadOf(const std::string& request) { return request.substr(0, request.find("\r\n\r\n") + 2); }

TEST(FetchWithWinHttp, DefaultHeaderBlockIsStoredAndSetLineByLine) {
    ScriptedHttpServer server([](const std::string&) { return OkReply("ok"); });
    WinHttpRequest request;
    request.address = server.Url("/p?q=1");
    EXPECT_EQ(FetchWithWinHttp(request), "ok");
    // With no headers given, the default block for the address is written back into
    // request.headers and its lines are sent.
    EXPECT_EQ(request.headers, DefaultHeaderBlock(request.address));
    const std::string head = HeadOf(server.Requests().at(0));
    EXPECT_TRUE(head.starts_with("GET /p?q=1 HTTP/1.1\r\n")) << head;
    // The default lines must appear together and in this order, so they are matched as one run.
    const std::string in_order = "Referer: " + request.address +
                                 "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nUser-Agent: " +
                                 std::string(kDefaultAgent) +
                                 "\r\nContent-Type: application/x-www-form-urlencoded\r\n";
    EXPECT_NE(head.find(in_order), std::string::npos) << head;
    // The WinINet path differs here: its header text starts with the status line.
    EXPECT_EQ(request.response_headers, "Content-Length: 2");  // header lines only
}

// Given headers replace the default block entirely. A later line whose name differs only in case
// replaces an earlier value. Blank and colon-less lines are dropped and values are trimmed.
// request.cookies goes out as a Cookie line ahead of the caller's lines, and a Cookie line of the
// caller's own wins over it.
TEST(FetchWithWinHttp, CallersHeadersReplaceByNameAndCookiesGoFirst) {
    ScriptedHttpServer server([](const std::string&) { return OkReply(""); });
    struct Case {
        const char* headers;
        const char* cookies;
        std::vector<std::string> sent;  // expected lines, in order
        std::vector<std::string> absent;
    } cases[] = {
        {"X-One: 1", "", {"X-One: 1"}, {"Accept:", "Content-Type:"}},
        {"X-A: 1\r\nx-a: 2\r\n\r\nNoColon\r\nX-B:  spaced  ", "", {"X-A: 2", "X-B: spaced"}, {"NoColon"}},
        {"X-A: 1", "k=v", {"Cookie: k=v", "X-A: 1"}, {}},
        {"Cookie: own=1\r\nX-A: 1", "k=v", {"Cookie: own=1", "X-A: 1"}, {"Cookie: k=v"}},
    };
    for (const auto& c : cases) {
        WinHttpRequest request;
        request.address = server.Url("/");
        request.headers = c.headers;
        request.cookies = c.cookies;
        FetchWithWinHttp(request);
        const std::string head = HeadOf(server.Requests().back());
        // Each search starts where the previous line was found, so the lines must come in the
        // listed order; a miss leaves the start unchanged so later lines are still checked.
        std::size_t at = 0;
        for (const auto& line : c.sent) {
            auto found = head.find("\r\n" + line + "\r\n", at);
            EXPECT_NE(found, std::string::npos) << c.headers << " / " << line << "\n" << head;
            at = found == std::string::npos ? at : found;
        }
        for (const auto& part : c.absent) EXPECT_EQ(head.find(part), std::string::npos) << c.headers << "\n" << head;
        // With the caller's headers in place of the default block, the agent line sent is
        // kWinHttpOwnAgent.
        EXPECT_NE(head.find("\r\nUser-Agent: " + std::string(kWinHttpOwnAgent) + "\r\n"), std::string::npos);
    }
}

// Non-empty body_bytes are sent even when body_text is set and even with a zero byte inside. An
// empty POST still says Content-Length: 0, and a GET ends at the blank line.
TEST(FetchWithWinHttp, SendsTheBodyBytesOrElseTheBodyText) {
    ScriptedHttpServer server([](const std::string&) { return OkReply(""); });
    struct Case {
        int method;
        std::string text, bytes;
        std::string request_start, request_end;
    } cases[] = {
        {kMethodPost, "q=1", "", "POST / HTTP/1.1\r\n", "\r\n\r\nq=1"},
        {kMethodPost, "q=1", std::string("b\0y", 3), "POST / HTTP/1.1\r\n", std::string("\r\n\r\nb\0y", 7)},
        {kMethodPost, "", "", "POST / HTTP/1.1\r\n", "Content-Length: 0\r\n\r\n"},
        {kMethodGet, "", "", "GET / HTTP/1.1\r\n", "\r\n\r\n"},
    };
    for (const auto& c : cases) {
        WinHttpRequest request;
        request.address = server.Url("/");
        request.method = c.method;
        request.body_text = c.text;
        request.body_bytes = c.bytes;
        FetchWithWinHttp(request);
        const std::string sent = server.Requests().back();
        EXPECT_TRUE(sent.starts_with(c.request_start)) << sent;
        EXPECT_TRUE(sent.ends_with(c.request_end)) << sent;
    }
}

// Zero and negative seconds give 15 s for both limits, except -1, which gives 60 s to connect and
// 30 s between bytes; a positive count is used for both.
TEST(FetchWithWinHttp, TimeOutArgument) {
    struct Case {
        int seconds;
        std::chrono::milliseconds connect, idle;
    } cases[] = {{0, 15s, 15s}, {-5, 15s, 15s}, {3, 3s, 3s}, {-1, 60s, 30s}};
    for (const auto& c : cases) {
        TransferLimits limits = WinHttpTimeLimits(c.seconds);
        EXPECT_EQ(limits.connect, c.connect) << c.seconds;
        EXPECT_EQ(limits.idle, c.idle) << c.seconds;
    }
}

TEST(FetchWithWinHttp, TimeOutEndsASilentServer) {
    // The server takes the request but never writes or closes, so only the one-second timeout ends
    // the call, which also clears the location set beforehand.
    ScriptedHttpServer server([](const std::string&) { return ScriptedReply{"", /*hold_open=*/true}; });
    WinHttpRequest request;
    request.address = server.Url("/");
    request.timeout_seconds = 1;
    request.location = "before";
    ByteArray body = "x";
    auto took = TimeOf([&] { body = FetchWithWinHttp(request); });
    EXPECT_EQ(body, "");
    EXPECT_EQ(request.response_headers, "");
    EXPECT_EQ(request.location, "");
    EXPECT_GE(took, 900ms);
    EXPECT_LT(took, 5s);
}

TEST(FetchWithWinHttp, FailuresGiveNothingAtAll) {
    // Promises 1000 bytes, sends 10 and closes; the WinINet path keeps such a partial body, this
    // one returns nothing.
    ScriptedHttpServer closing([](const std::string&) {
        return ScriptedReply{"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n0123456789"};
    });
    // A server that closes early, a refusing port, a port number past 65535 and an empty address.
    const std::string addresses[] = {
        closing.Url("/"),
        "http://127.0.0.1:" + std::to_string(testing::RefusingPort()) + "/",
        "http://127.0.0.1:99999/",
        "",
    };
    for (const auto& address : addresses) {
        WinHttpRequest request;
        request.address = address;
        EXPECT_EQ(FetchWithWinHttp(request), "") << address;
        EXPECT_EQ(request.response_headers, "") << address;
        EXPECT_EQ(request.location, "") << address;
    }
}

TEST(FetchWithWinHttp, UsesTheProxyWithItsCredentials) {
    ScriptedHttpServer proxy([](const std::string&) { return OkReply("via proxy"); });
    WinHttpRequest request;
    request.address = "http://example.invalid/x";
    request.proxy = "127.0.0.1:" + std::to_string(proxy.port());
    request.proxy_user = "user";
    request.proxy_password = "secret";
    // The proxy does not ask for credentials, so none are volunteered.
    EXPECT_EQ(FetchWithWinHttp(request), "via proxy");
    // Through a proxy the request line carries the absolute address, not just the path.
    EXPECT_TRUE(proxy.Requests().at(0).starts_with("GET http://example.invalid/x HTTP/1.1\r\n"));
}

// --- behaviour both request paths share ---

enum class Path { kWinHttp, kWinInet };

// One shape for the outputs of both request structs, so the shared tests compare them without
// caring which path ran.
struct Outcome {
    ByteArray body;
    Text location;
    Text response_headers;
    std::string error;
};

// Maps the switches onto each path's own fields: no_redirect becomes no_redirects or
// no_auto_redirect, and the size limit sits directly on the WinHttp request but inside limits on
// the WinInet one.
Outcome Fetch(Path path, const std::string& address, bool no_redirect,
              std::size_t max_body_bytes = kDefaultMaxBodyBytes, std::stop_token stop = {}) {
    if (path == Path::kWinHttp) {
        WinHttpRequest request;
        request.address = address;
        request.no_redirects = no_redirect;
        request.max_body_bytes = max_body_bytes;
        request.stop = stop;
        ByteArray body = FetchWithWinHttp(request);
        return {body, request.location, request.response_headers, request.error};
    }
    WinInetRequest request;
    request.address = address;
    request.no_auto_redirect = no_redirect;
    request.limits.max_body_bytes = max_body_bytes;
    request.stop = stop;
    ByteArray body = FetchWithWinInet(request);
    return {body, request.location, request.response_headers, request.error};
}

// The cookies a request goes out with, and what it makes of the answer's.
struct CookieOutcome {
    Text new_cookies;
    Text cookies;  // the given ones merged with the new ones
};

CookieOutcome FetchWithCookies(Path path, const std::string& address, const Text& cookies) {
    if (path == Path::kWinHttp) {
        WinHttpRequest request;
        request.address = address;
        request.cookies = cookies;
        FetchWithWinHttp(request);
        return {request.new_cookies, request.cookies};
    }
    WinInetRequest request;
    request.address = address;
    request.cookies = cookies;
    FetchWithWinInet(request);
    // The WinINet path sends them as the last line of its header block.
    EXPECT_TRUE(request.headers.ends_with("\r\nCookie: " + cookies)) << request.headers;
    // The WinINet cookies are optional; an unset value reads as "(none)" and so fails the
    // comparison visibly.
    return {request.new_cookies, request.cookies.value_or("(none)")};
}

class BothPaths : public ::testing::TestWithParam<Path> {};

TEST_P(BothPaths, RedirectSwitch) {
    LoopbackHttpServer server;
    std::atomic<int> arrivals{0};
    server.server().Get("/from", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        // The spaces around the Location value check that it is trimmed when read.
        res.set_header("Location", "  " + server.Url("/to") + " ");
    });
    server.server().Get("/to", [&](const httplib::Request&, httplib::Response& res) {
        ++arrivals;
        res.set_content("arrived", "text/plain");
    });
    server.Start();

    Outcome followed = Fetch(GetParam(), server.Url("/from"), false);
    EXPECT_EQ(followed.body, "arrived");
    // With no Location in the last answer, the location field falls back to the whole response
    // header text.
    EXPECT_EQ(followed.location, followed.response_headers);  // the last answer has no Location
    EXPECT_EQ(arrivals, 1);

    Outcome held = Fetch(GetParam(), server.Url("/from"), true);
    EXPECT_EQ(held.location, server.Url("/to"));  // trimmed
    EXPECT_NE(held.response_headers.find("Location:"), std::string::npos);
    EXPECT_EQ(arrivals, 1);  // not followed, and a 302 is no permanent move either
}

TEST_P(BothPaths, CharacterSetRule) {
    const std::string zhong_utf8 = "\xE4\xB8\xAD";
    const std::string zhong_gbk = "\xD6\xD0";
    // Pages judged UTF-8 arrive converted, zhong_utf8 becoming zhong_gbk. Either a lower-case mark
    // near the top or a charset in Content-Type is enough for that. An upper-case mark only in the
    // page, a mark after 499 spaces, or a GBK page leaves the bytes as sent.
    struct Case {
        const char* what;
        std::string content_type;
        std::string body;
        std::string expected;
    } cases[] = {
        {"meta tag near the top", "text/html", "<meta charset=utf-8>" + zhong_utf8,
         "<meta charset=utf-8>" + zhong_gbk},
        {"capitals in the page only", "text/html", "<meta charset=UTF-8>" + zhong_utf8,
         "<meta charset=UTF-8>" + zhong_utf8},
        {"charset in the headers", "text/html; charset=UTF-8", zhong_utf8, zhong_gbk},
        {"mark too far down", "text/html", std::string(499, ' ') + "utf-8" + zhong_utf8,
         std::string(499, ' ') + "utf-8" + zhong_utf8},
        {"a GBK page", "text/html; charset=gbk", zhong_gbk, zhong_gbk},
    };
    LoopbackHttpServer server;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // i is captured by value so each route keeps serving its own row after the loop moves on.
        server.server().Get("/" + std::to_string(i), [&, i](const httplib::Request&, httplib::Response& res) {
            res.set_content(cases[i].body, cases[i].content_type.c_str());
        });
    }
    server.Start();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(Fetch(GetParam(), server.Url("/" + std::to_string(i)), false).body, cases[i].expected)
            << cases[i].what;
    }
}

TEST_P(BothPaths, ZeroBytesInAUtf8Page) {
    LoopbackHttpServer server;
    server.server().Get("/", [&](const httplib::Request&, httplib::Response& res) {
        // The body starts with the lower-case mark, so it counts as UTF-8 and goes through
        // conversion.
        res.set_content(std::string("utf-8\0tail", 10), "text/plain");
    });
    server.Start();
    // The WinINet path reads the converted page as a text, which ends at the
    // first zero byte; the WinHttp path keeps the bytes.
    EXPECT_EQ(Fetch(GetParam(), server.Url("/"), false).body,
              GetParam() == Path::kWinInet ? std::string("utf-8") : std::string("utf-8\0tail", 10));
}

TEST_P(BothPaths, AddressBytesReachTheServer) {
    ScriptedHttpServer server([](const std::string&) { return OkReply("ok"); });
    // GBK bytes go as they are; a space, which curl refuses, goes as %20.
    EXPECT_EQ(Fetch(GetParam(), server.Url("/a b?q=\xD6\xD0"), false).body, "ok");
    ASSERT_EQ(server.Requests().size(), 1u);
    // The space arrives escaped, while the query's non-ASCII bytes arrive unchanged.
    EXPECT_TRUE(server.Requests()[0].starts_with("GET /a%20b?q=\xD6\xD0 HTTP/1.1\r\n")) << server.Requests()[0];
}

TEST_P(BothPaths, ABodyPastTheSizeLimitIsAnErrorNotAnEmptySuccess) {
    // The size is told in advance, or only known when the server closes.
    auto sized = [](std::size_t n) {
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(n) + "\r\n\r\n" + std::string(n, 'x');
    };
    auto unsized = [](std::size_t n) {
        return "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(n, 'x');
    };
    // Exactly the limit passes. One byte over fails, and so does an unsized body far over it, as
    // do 100000 bytes against 65536. Each failure returns an empty body and an error naming the
    // limit.
    struct Case {
        const char* what;
        std::string reply;
        std::size_t limit;
        bool fits;
    } cases[] = {
        {"exactly the limit", sized(1000), 1000, true},
        {"one byte more", sized(1001), 1000, false},
        {"far more, size unknown", unsized(300'000), 1000, false},
        {"more than the default limit", sized(100'000), 64 * 1024, false},
    };
    for (const auto& c : cases) {
        // A fresh server per row, so the recorded requests and replies of one row never mix with
        // another's.
        ScriptedHttpServer server([&](const std::string&) { return ScriptedReply{c.reply}; });
        Outcome got = Fetch(GetParam(), server.Url("/big"), false, c.limit);
        if (c.fits) {
            EXPECT_EQ(got.body.size(), c.limit) << c.what;
            EXPECT_EQ(got.error, "") << c.what;
        } else {
            EXPECT_EQ(got.body, "") << c.what;
            EXPECT_EQ(got.error, "the response body is larger than " + std::to_string(c.limit) + " bytes")
                << c.what;
        }
    }
}

TEST_P(BothPaths, StopRequestEndsTheTransferAtOnce) {
    ScriptedHttpServer server([](const std::string&) { return ScriptedReply{"", /*hold_open=*/true}; });
    std::stop_source stop;
    // Asks for the stop 200 ms in, while the server holds the connection open without answering,
    // so only the stop can end the fetch within 1.5 s.
    std::jthread stopper([&] {
        std::this_thread::sleep_for(200ms);
        stop.request_stop();
    });
    Outcome got;
    auto took = TimeOf([&] { got = Fetch(GetParam(), server.Url("/"), false, kDefaultMaxBodyBytes, stop.get_token()); });
    EXPECT_EQ(got.body, "");
    EXPECT_LT(took, 1500ms);
    // A request whose stop came before it started ends at once too.
    EXPECT_LT(TimeOf([&] { Fetch(GetParam(), server.Url("/"), false, kDefaultMaxBodyBytes, stop.get_token()); }), 500ms);
}

// Every request sends its cookies and merges the answer's into them: new
// ones first, an old one kept unless the answer sets or deletes it.
TEST_P(BothPaths, GivenCookiesAreSentAndMerged) {
    LoopbackHttpServer server;
    std::string received;
    server.server().Get("/login", [&](const httplib::Request& req, httplib::Response& res) {
        received = req.get_header_value("Cookie");
        res.set_header("Set-Cookie", "b=3; Path=/");
        res.headers.emplace("Set-Cookie", "c=4; HttpOnly");
        res.headers.emplace("Set-Cookie", "a=deleted; expires=Thu, 01 Jan 1970 00:00:00 GMT");
    });
    server.Start();
    const CookieOutcome got = FetchWithCookies(GetParam(), server.Url("/login"), "a=1; b=2; d=5");
    EXPECT_EQ(received, "a=1; b=2; d=5");
    // Each Set-Cookie contributes only its first pair, in the order sent, joined by ";" without
    // spaces.
    EXPECT_EQ(got.new_cookies, "b=3;c=4;a=deleted");
    // b takes its new value, c is added, a is removed by its deleted value, and d, untouched,
    // follows the new ones.
    EXPECT_EQ(got.cookies, "b=3; c=4; d=5");
}

TEST_P(BothPaths, AFailedRequestSaysWhy) {
    const std::string refused = "http://127.0.0.1:" + std::to_string(testing::RefusingPort()) + "/";
    Outcome got = Fetch(GetParam(), refused, false);
    EXPECT_EQ(got.body, "");
    // A refused connection must leave a reason, and a successful request must leave none.
    EXPECT_NE(got.error, "");
    ScriptedHttpServer server([](const std::string&) { return OkReply("ok"); });
    EXPECT_EQ(Fetch(GetParam(), server.Url("/"), false).error, "");
}

// Names each instance after its path, so the output reads like BothPaths.RedirectSwitch/WinHttp.
INSTANTIATE_TEST_SUITE_P(Web, BothPaths, ::testing::Values(Path::kWinHttp, Path::kWinInet),
                         [](const auto& info) { return info.param == Path::kWinHttp ? "WinHttp" : "WinInet"; });

}  // namespace
}  // namespace vidmora
