#include "web/fetch_winhttp.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "web/cookies.h"
#include "web/curl_transfer.h"
#include "text/encoding.h"
#include "text/letter_case.h"
#include "web/proxy_settings.h"
#include "web/response_headers.h"
#include "web/url_parts.h"

namespace vidmora {
namespace {

// Request headers set one at a time: setting a name that is there already
// replaces its value where it stands.
class RequestHeaders {
public:
    void Set(Text name, Text value) {
        if (name.empty()) return;  // a line without a name cannot be set
        for (auto& [existing, old_value] : headers_) {
            if (EqualIgnoringCase(existing, name)) {
                old_value = std::move(value);
                return;
            }
        }
        headers_.emplace_back(std::move(name), std::move(value));
    }
    void SetLine(std::string_view line) {
        auto colon = line.find(':');
        if (colon == std::string_view::npos) return Set(Text(), Text());
        Set(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    }
    bool Has(std::string_view name) const {
        return std::any_of(headers_.begin(), headers_.end(),
                           [&](const auto& header) { return EqualIgnoringCase(header.first, name); });
    }
    // "Name: value"; an empty value ("Name:") keeps curl from sending its own.
    void AddTo(CurlHeaderList& list) const {
        for (const auto& [name, value] : headers_) {
            list.Add(value.empty() ? name + ":" : name + ": " + value);
        }
    }

private:
    std::vector<std::pair<Text, Text>> headers_;
};

}  // namespace

TransferLimits WinHttpTimeLimits(int timeout_seconds) {
    // -1 keeps the request object's own defaults: a minute to connect, half a
    // minute of silence. Otherwise one limit serves resolving, connecting,
    // sending and receiving alike.
    if (timeout_seconds == -1) return TransferLimits{};
    std::chrono::milliseconds each =
        timeout_seconds < 1 ? std::chrono::milliseconds(15000) : std::chrono::seconds(timeout_seconds);
    return {each, each};
}

ByteArray FetchWithWinHttp(WinHttpRequest& request) {
    request.error.clear();
    CurlEasy easy = NewCurlEasy();
    if (!easy) {
        request.error = "no transfer handle could be made";
        return {};
    }
    CURL* h = easy.get();
    const bool https = IsHttpsAddress(request.address);

    if (!request.proxy.empty()) {
        ApplyProxy(h, ProxyForScheme(request.proxy, https ? "https" : "http"));
        if (!request.proxy_user.empty()) {
            // A flag outside the two named values sets no credentials.
            switch (request.proxy_credential_flag) {
            case CredentialsFor::kProxy:
            case CredentialsFor::kServer:
                ApplyCredentials(h, request.proxy_credential_flag, request.proxy_user, request.proxy_password);
                break;
            }
        }
    }

    curl_easy_setopt(h, CURLOPT_URL, AddressForCurl(request.address).c_str());
    UseHandleCookies(h);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.no_redirects ? 0L : 1L);
    // The tenth redirect answer ends the chain: ten requests at most.
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects - 1));
    // A secure request is not led to a plain one; a plain one may become secure.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");

    if (request.headers.empty()) request.headers = DefaultHeaderBlock(request.address);
    RequestHeaders headers;
    if (!request.cookies.empty()) headers.Set("Cookie", request.cookies);
    if (request.headers.find("\r\n") == Text::npos) {
        headers.SetLine(request.headers);
    } else {
        for (const Text& line : SplitText(request.headers, "\r\n")) {
            if (!line.empty()) headers.SetLine(line);
        }
    }
    // Only what was set is sent: no Accept or Content-Type of curl's own.
    if (!headers.Has("Accept")) headers.Set("Accept", "");
    if (!headers.Has("Content-Type")) headers.Set("Content-Type", "");
    headers.Set("Expect", "");
    if (!headers.Has("User-Agent")) curl_easy_setopt(h, CURLOPT_USERAGENT, Text(kWinHttpOwnAgent).c_str());
    CurlHeaderList header_list;
    headers.AddTo(header_list);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());

    const ByteArray& body_out = request.body_bytes.empty() ? request.body_text : request.body_bytes;
    const bool post = request.method == kMethodPost;
    if (post || !body_out.empty()) {
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_out.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body_out.data());
        if (!post) curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "GET");
    }

    TransferLimits limits = WinHttpTimeLimits(request.timeout_seconds);
    limits.max_body_bytes = request.max_body_bytes;
    TransferResult result = RunTransfer(h, limits, request.stop);
    request.error = TransferError(result, limits);
    ByteArray body;
    request.response_headers.clear();
    if (result.code == CURLE_OK) {
        body = std::move(result.body);
        request.response_headers = JoinHeaderLines(result.header_lines, StatusLine::kDrop);
    }

    HeaderFacts facts = ReadHeaderFacts(request.response_headers);
    request.location = std::move(facts.location);
    request.new_cookies = std::move(facts.new_cookies);
    MergeCookies(request.cookies, request.new_cookies);
    if (request.location.empty()) request.location = request.response_headers;

    if (BodyIsUtf8(body, request.response_headers)) body = Utf8ToGbkBytes(body);
    return body;
}

}  // namespace vidmora
