// Fault drills for both request paths: a server that redirects to itself
// for ever, and one whose header block never ends in reason. Each ends as a
// failure that says why, after a bounded number of requests.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "tests/support/loopback_http.h"
#include "web/fetch_winhttp.h"
#include "web/fetch_wininet.h"

namespace vidmora::drill_transfers {
namespace {

using testing::ScriptedHttpServer;
using testing::ScriptedReply;

struct Outcome {
    ByteArray body;
    Text response_headers;
    std::string error;
};

// Both paths with curl's own following on (the WinINet path then also
// applies its "301 Moved" rule), or off.
enum class Way { kWinHttp, kWinInet, kWinInetNoAutoRedirect };

Outcome Fetch(Way way, const std::string& address) {
    if (way == Way::kWinHttp) {
        WinHttpRequest request;
        request.address = address;
        ByteArray body = FetchWithWinHttp(request);
        return {body, request.response_headers, request.error};
    }
    WinInetRequest request;
    request.address = address;
    request.no_auto_redirect = way == Way::kWinInetNoAutoRedirect;
    ByteArray body = FetchWithWinInet(request);
    return {body, request.response_headers, request.error};
}

class TransferDrill : public ::testing::TestWithParam<Way> {};

TEST_P(TransferDrill, APermanentRedirectLoopEndsWithinTenRequests) {
    std::atomic<int> asked{0};
    std::string self;
    ScriptedHttpServer server([&](const std::string&) {
        ++asked;
        return ScriptedReply{"HTTP/1.1 301 Moved Permanently\r\nLocation: " + self +
                             "\r\nContent-Length: 5\r\n\r\nagain"};
    });
    self = server.Url("/loop");
    const Outcome got = Fetch(GetParam(), self);
    EXPECT_LE(asked, kMaxRedirects);
    EXPECT_GE(asked, GetParam() == Way::kWinHttp ? kMaxRedirects : 2);
    EXPECT_EQ(got.error, "the redirects went on past 10 requests");
}

TEST_P(TransferDrill, AHeaderBlockPastItsLimitIsAClearError) {
    // Five megabytes of header lines, as the server that found the fault sent.
    std::string reply = "HTTP/1.1 200 OK\r\n";
    while (reply.size() < 5 * 1024 * 1024) reply += "X-Filler: " + std::string(90, 'x') + "\r\n";
    reply += "Content-Length: 2\r\n\r\nok";
    ScriptedHttpServer server([&](const std::string&) { return ScriptedReply{reply}; });
    const Outcome got = Fetch(GetParam(), server.Url("/big"));
    EXPECT_EQ(got.body, "");
    EXPECT_EQ(got.error, "the response headers are larger than " + std::to_string(kDefaultMaxHeaderBytes) + " bytes");

    // A large block within the limit is read whole.
    std::string fits = "HTTP/1.1 200 OK\r\n";
    for (int i = 0; i < 1000; ++i) fits += "X-Filler: " + std::string(90, 'y') + "\r\n";
    fits += "Content-Length: 2\r\n\r\nok";
    ScriptedHttpServer within([&](const std::string&) { return ScriptedReply{fits}; });
    const Outcome whole = Fetch(GetParam(), within.Url("/fits"));
    EXPECT_EQ(whole.error, "");
    EXPECT_EQ(whole.body, "ok");
    EXPECT_GT(whole.response_headers.size(), 1000u * 100);
}

INSTANTIATE_TEST_SUITE_P(Drill, TransferDrill,
                         ::testing::Values(Way::kWinHttp, Way::kWinInet, Way::kWinInetNoAutoRedirect),
                         [](const auto& info) {
                             switch (info.param) {
                                 case Way::kWinHttp: return "WinHttp";
                                 case Way::kWinInet: return "WinInet";
                                 default: return "WinInetNoAutoRedirect";
                             }
                         });

}  // namespace
}  // namespace vidmora::drill_transfers
