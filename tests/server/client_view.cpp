/*
 * Read the server the way the client reads it: marker extraction calls the client's own
 * TextBetween, RawClient takes whatever bytes are waiting on a loopback socket and descrambles
 * them, HttpGet makes libcurl requests that never follow redirects and collects headers and body
 * apart, and LinkRequest builds a link request address. RawClient owns its socket through a
 * UniqueFd; once that is empty, Send does nothing and every read gives nothing.
 */
#include "tests/server/client_view.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "server/ids.h"
#include "tests/support/loopback.h"
#include "protocol/link_opening.h"
#include "protocol/wire_protocol.h"
#include "text/percent_coding.h"
#include "text/text_between.h"

namespace vidmora::server::test {

// The client's own extraction, so the pages and answers are read exactly as
// it reads them.
std::string Between(std::string_view source, std::string_view left, std::string_view right) {
    return TextBetween(source, left, right);
}

std::vector<std::string> AllBetween(std::string_view source, std::string_view left, std::string_view right) {
    TextList found;
    // kAll collects every left-right enclosed piece in order into the list.
    TextBetween(source, left, right, BetweenMode::kAll, &found);
    return found.Items();
}

RawClient::RawClient(std::uint16_t port) : fd_(vidmora::testing::ConnectToLoopback(port)) {}

void RawClient::Close() { fd_.reset(); }

void RawClient::Send(std::string_view bytes) {
    // MSG_NOSIGNAL makes a send to a closed peer fail instead of raising SIGPIPE; the count sent
    // is ignored, so a partial send is not retried.
    if (fd_) [[maybe_unused]] auto n = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

std::optional<std::string> RawClient::ReadArrival(std::chrono::milliseconds timeout) {
    if (!fd_) return std::nullopt;
    pollfd p{fd_.get(), POLLIN, 0};
    // Poll gives 0 on time-out and a negative value on error; both end with nothing.
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
    int waiting = 0;
    ioctl(fd_.get(), FIONREAD, &waiting);
    // At least one byte is asked for: when POLLIN comes with 0 waiting, the peer has closed, recv
    // returns 0 and the result is nothing.
    std::string data(static_cast<std::size_t>(std::max(waiting, 1)), '\0');
    ssize_t n = ::recv(fd_.get(), data.data(), data.size(), 0);
    if (n <= 0) return std::nullopt;
    data.resize(static_cast<std::size_t>(n));
    // Then in pieces of up to 1024 bytes while more is waiting.
    for (;;) {
        // Reading stops at the first moment nothing is waiting, so bytes still in flight are not
        // waited for.
        ioctl(fd_.get(), FIONREAD, &waiting);
        if (waiting <= 0) break;
        char piece[1024];
        n = ::recv(fd_.get(), piece, sizeof piece, 0);
        if (n <= 0) break;
        data.append(piece, static_cast<std::size_t>(n));
    }
    return data;
}

std::optional<std::string> RawClient::ReadAnswer(std::chrono::milliseconds timeout) {
    auto arrival = ReadArrival(timeout);
    if (!arrival) return std::nullopt;
    return wire::Descramble(*arrival);
}

bool RawClient::ClosedByServer(std::chrono::milliseconds timeout) { return ReadUntilClosed(timeout).has_value(); }

std::optional<std::string> RawClient::ReadUntilClosed(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string got;
    char buffer[4096];
    while (fd_ && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd_.get(), POLLIN, 0};
        // Polling in 50 ms slices lets the deadline be checked regularly.
        if (::poll(&p, 1, 50) <= 0) continue;
        ssize_t n = ::recv(fd_.get(), buffer, sizeof buffer, 0);
        // End of stream or a receive error returns what arrived so far, which may be empty.
        if (n <= 0) return got;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    // Reached on time-out or when there is no socket: the link counts as still open.
    return std::nullopt;
}

bool RawClient::Open(const wire::LinkSecret& secret) {
    std::string error;
    // The opening gets five seconds, and its error text is dropped.
    return fd_ && wire::OpenLinkAsClient(fd_.get(), secret, std::chrono::seconds(5), &error);
}

std::string AskServer(std::uint16_t port, std::string_view request) {
    RawClient client(port);
    client.Send(request);
    // A missing answer becomes the literal "<no answer>", so string comparisons fail with readable
    // output.
    return client.ReadAnswer().value_or("<no answer>");
}

std::string HttpResult::Header(const std::string& name) const {
    // A lower-cased copy has the same length, so positions found in it index the original; the
    // leading CRLF keeps a name from matching mid-line.
    std::string lower = AsciiLower(headers);
    std::size_t at = lower.find("\r\n" + AsciiLower(name) + ":");
    if (at == std::string::npos) return {};
    // Skips the CRLF (2), the name and the colon (1): for "\r\nHost: h" the value starts at " h"
    // and is trimmed to "h".
    std::size_t start = at + 3 + name.size();
    // For the last line with no CRLF after it, end is npos and substr takes the rest.
    std::size_t end = headers.find("\r\n", start);
    std::string value = headers.substr(start, end - start);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) value.pop_back();
    return value;
}

HttpResult HttpGet(const std::string& url, const std::vector<std::string>& headers, bool path_as_is, bool head) {
    HttpResult result;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> list(nullptr, curl_slist_free_all);
    // The list grows one header at a time and stays owned for the whole transfer, since curl uses
    // the list it is given.
    for (const auto& h : headers) list.reset(curl_slist_append(list.release(), h.c_str()));
    // The unary plus turns the captureless lambda into a plain function pointer, the form curl's
    // callbacks need; returning size*count tells curl every byte was taken.
    auto append = +[](char* data, size_t size, size_t count, void* out) {
        static_cast<std::string*>(out)->append(data, size * count);
        return size * count;
    };
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, list.get());
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl.get(), CURLOPT_PATH_AS_IS, path_as_is ? 1L : 0L);
    curl_easy_setopt(curl.get(), CURLOPT_NOBODY, head ? 1L : 0L);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, append);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &result.body);
    // Headers go through the same append into result.headers, so the status line and every header
    // line end up there.
    curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, append);
    curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &result.headers);
    // The status is read only when the transfer succeeded; otherwise it stays 0.
    if (curl_easy_perform(curl.get()) == CURLE_OK) curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &result.status);
    return result;
}

std::string LinkRequest(std::string_view link) {
    // The link is percent-coded as UTF-8 and appended after the fixed host and the wire protocol's
    // analysis path and query.
    return "http://dynamic.cloud.vip.xunlei.com" + std::string(wire::kLinkAnalysisPathQuery) + PercentEncodeUtf8(link);
}

}  // namespace vidmora::server::test
