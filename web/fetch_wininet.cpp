#include "web/fetch_wininet.h"

#include <algorithm>
#include <string>

#include "web/cookies.h"
#include "text/encoding.h"
#include "text/letter_case.h"
#include "web/proxy_settings.h"
#include "web/response_headers.h"
#include "text/text_between.h"
#include "web/url_parts.h"

namespace vidmora {
namespace {

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The agent a caller's own "User-Agent:" line names, else the default one.
Text AgentFor(const Text& headers) {
    if (!ContainsIgnoringCase(headers, "User-Agent:")) return Text(kDefaultAgent);
    Text agent = Trim(TextBetween(headers, "User-Agent:", "\r\n"));
    if (agent.empty()) {
        auto colon = headers.find(':');
        agent = Trim(std::string_view(headers).substr(colon + 1));
    }
    // The agent is one header value: it never runs into the next line.
    agent.resize(std::min(agent.find_first_of("\r\n"), agent.size()));
    return agent;
}

// Adds the lines every request carries unless the caller wrote its own; the
// tests are exact, as the caller's lines are written by this program.
void AddDefaultHeaderLines(WinInetRequest& request, std::string_view address) {
    Text& headers = request.headers;
    if (!Contains(headers, "Referer:")) {
        if (!headers.empty()) headers += "\r\n";
        headers += "Referer: ";
        headers += address;
    }
    if (!Contains(headers, "Accept:")) headers += "\r\nAccept: */*";
    if (!Contains(headers, "Accept-Language:")) headers += "\r\nAccept-Language: zh-cn";
    if (!Contains(headers, "Content-Type:")) {
        headers += "\r\nContent-Type: application/x-www-form-urlencoded";
    }
    // Sent even when a Cookie line is there already, so that a repeated
    // request carries the cookies as merged by now.
    if (request.cookies && !request.cookies->empty()) {
        headers += "\r\nCookie: ";
        headers += *request.cookies;
    }
}

// `requests_left` is what remains of the redirect chain's request budget,
// this request included.
ByteArray FetchOnce(WinInetRequest& request, const Text& address, int requests_left) {
    const bool post = request.method == kMethodPost;
    const bool https = IsHttpsAddress(address);
    const Text agent = AgentFor(request.headers);

    const int port = UrlPort(address);
    if (port < 0 || port > 65535) {
        request.error = "the address has no usable port";
        return {};
    }
    CurlEasy easy = NewCurlEasy();
    if (!easy) {
        request.error = "no transfer handle could be made";
        return {};
    }
    CURL* h = easy.get();

    // Port 0 means the scheme's own port.
    Text url = https ? "https://" : "http://";
    url += UrlHost(address);
    if (port != 0) url += ":" + std::to_string(port);
    url += UrlPath(address);
    curl_easy_setopt(h, CURLOPT_URL, AddressForCurl(url).c_str());
    curl_easy_setopt(h, CURLOPT_USERAGENT, agent.c_str());
    if (request.proxy) ApplyProxy(h, ProxyForScheme("http=" + *request.proxy, https ? "https" : "http"));

    // Given cookies travel in the header text alone: no store sends or keeps any.
    if (!request.cookies) JoinProcessCookieStore(h);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.no_auto_redirect ? 0L : 1L);
    // curl may follow only as far as the chain's budget still reaches.
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, static_cast<long>(requests_left - 1));
    // A secure request is not led to a plain one; a plain one may become secure.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");

    AddDefaultHeaderLines(request, address);
    CurlHeaderList header_list;
    for (const Text& line : SplitText(request.headers, "\r\n")) {
        if (!line.empty()) header_list.Add(line);
    }
    header_list.Add("Expect:");  // no "100 Continue" round before a body
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());

    if (request.method != kMethodGet) {
        if (request.body_bytes.empty()) request.body_bytes = request.body_text;
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body_bytes.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body_bytes.data());
        if (!post) curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "GET");
    }

    TransferResult result = RunTransfer(h, request.limits, request.stop);
    request.error = TransferError(result, request.limits);
    requests_left -= 1 + static_cast<int>(result.redirects);
    ByteArray body = std::move(result.body);
    request.response_headers = JoinHeaderLines(result.header_lines, StatusLine::kKeep);

    HeaderFacts facts = ReadHeaderFacts(request.response_headers);
    request.location = std::move(facts.location);
    request.new_cookies = std::move(facts.new_cookies);
    if (request.cookies) MergeCookies(*request.cookies, request.new_cookies);
    if (request.location.empty()) request.location = request.response_headers;

    // "301 Moved": ask again at the new place, keeping the path asked for.
    if (TextBetween(request.response_headers, "HTTP/1.1 ", " Moved") == "301" && !result.stopped) {
        if (requests_left > 0) {
            Text next = request.location + UrlPath(address);
            request.location.clear();
            return FetchOnce(request, next, requests_left);
        }
        // The answer stands, and says why the chain was not followed on.
        if (request.error.empty()) {
            request.error = "the redirects went on past " + std::to_string(kMaxRedirects) + " requests";
        }
    }

    if (BodyIsUtf8(body, request.response_headers)) body = Utf8ToGbkText(body);
    return body;
}

}  // namespace

ByteArray FetchWithWinInet(WinInetRequest& request) {
    request.error.clear();
    return FetchOnce(request, request.address, kMaxRedirects);
}

}  // namespace vidmora
