// Owners for libcurl handles and one blocking transfer that can be stopped.
//
// Thread contract: any thread may create handles and run transfers; a handle
// belongs to the thread that runs it. libcurl is initialised once for the
// process, on first use, whichever thread comes first. The process-wide
// cookie store is shared by every handle that joins it and is guarded by a
// lock, so transfers on several threads may use it at once. A transfer ends
// early, from any thread, by a stop request on the token it was given: the
// transfer wakes at once, is aborted and reports `stopped`.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace vidmora {

struct CurlEasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

// A new easy handle with the settings every request shares: no signals (we
// run on worker threads), HTTP/1.1, http and https only, no proxy (the
// environment's proxy variables are ignored, as a direct connection is
// asked for). Null when libcurl cannot give one.
CurlEasy NewCurlEasy();

// The address as curl takes it: spaces and control bytes, which curl refuses
// in an address, are written as %XX; every other byte stays as it is.
std::string AddressForCurl(std::string_view address);

// An owned header list (curl_slist) kept in the order lines are added.
class CurlHeaderList {
public:
    CurlHeaderList() = default;
    CurlHeaderList(const CurlHeaderList&) = delete;
    CurlHeaderList& operator=(const CurlHeaderList&) = delete;
    ~CurlHeaderList() { curl_slist_free_all(list_); }

    void Add(const std::string& line);
    curl_slist* get() const { return list_; }

private:
    curl_slist* list_ = nullptr;
};

// Cookies kept for the whole process, as a browser's cookie store is: cookies
// a response sets are sent again with later requests to the same site.
void JoinProcessCookieStore(CURL* handle);
// Cookies kept only for this handle (they survive redirects it follows).
void UseHandleCookies(CURL* handle);
// Forgets every cookie of the process-wide store (for tests).
void ClearProcessCookieStore();

// The largest response body taken by default. A page, a redirect answer or a
// banner image is far smaller; a server that sends more (a media file asked
// for by mistake, a stream that never ends) would otherwise fill the memory.
inline constexpr std::size_t kDefaultMaxBodyBytes = 64 * 1024 * 1024;

// The largest header block of one response. Real servers send a few
// kilobytes; a block past this ends the transfer as a failure that says so,
// instead of a truncated or empty answer.
inline constexpr std::size_t kDefaultMaxHeaderBytes = 256 * 1024;

// A chain of redirects ends at its tenth redirect answer, which is returned as
// it stands: at most ten requests in all, counting both curl's following of
// redirects and the WinINet path's own "301 Moved" rule.
inline constexpr int kMaxRedirects = 10;

struct TransferLimits {
    std::chrono::milliseconds connect{60'000};  // resolving and connecting
    std::chrono::milliseconds idle{30'000};     // connected, and no byte moves
    std::size_t max_body_bytes = kDefaultMaxBodyBytes;  // more ends the transfer as a failure
    std::size_t max_header_bytes = kDefaultMaxHeaderBytes;  // per response; more fails as well
};

struct TransferResult {
    CURLcode code = CURLE_OK;
    bool stopped = false;    // a stop was requested
    bool timed_out = false;  // the idle limit passed
    bool too_large = false;  // the body grew past the limit; what came is dropped
    bool headers_too_large = false;  // a header block grew past its limit; nothing is kept
    long redirects = 0;      // redirects curl followed
    ByteArray body;
    // The header lines of the last response (the one a followed redirect led
    // to), status line first, without their line ends.
    std::vector<std::string> header_lines;
};

// Why the transfer failed, in a line a user or a log may see; empty when it
// succeeded.
std::string TransferError(const TransferResult& result, const TransferLimits& limits);

// Runs the prepared handle to its end. Sets the handle's write, header and
// progress callbacks; everything else is the caller's.
TransferResult RunTransfer(CURL* handle, const TransferLimits& limits, std::stop_token stop);

// The header lines joined by "\r\n"; with `StatusLine::kDrop` the status line
// is left out.
enum class StatusLine { kKeep, kDrop };
Text JoinHeaderLines(const std::vector<std::string>& lines, StatusLine status);

}  // namespace vidmora
