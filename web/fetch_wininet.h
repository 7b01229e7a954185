// One blocking HTTP request with the client's own handling of default header
// lines, cookies, permanent redirects and the response's character set. The
// search fetches its result pages with it; the play session falls back on it
// to read a redirect target.
//
// Thread contract: callable from any thread, several at once. The request
// record belongs to the calling thread for the whole call. Calls that are not
// given cookies share the process-wide cookie store (guarded by a lock). The
// call blocks until the response is complete, the server falls silent for
// longer than the idle limit, or a stop is requested on `stop` from any
// thread, which ends the transfer at once. Failures give an empty or partial
// body (an empty one past the size limit) and say why in `error`.
#pragma once

#include <optional>
#include <stop_token>

#include "web/curl_transfer.h"
#include "web/request_defaults.h"
#include "text/text.h"

namespace vidmora {

struct WinInetRequest {
    // --- the call's parameters, in their order ---
    Text address;
    // 1 sends "POST", anything else "GET"; any value but 0 sends a body.
    int method = kMethodGet;
    // The body when `body_bytes` is empty.
    Text body_text;
    // In/out. Given at all (even empty): the process cookie store is left out
    // and these cookies are sent when not empty, then merged with the ones the
    // response sets. Not given: the process cookie store sends and keeps them.
    std::optional<Text> cookies;
    // Out: the cookies this response sets, "a=1; b=2".
    Text new_cookies;
    // In/out: header lines joined by "\r\n"; the default Referer, Accept,
    // Accept-Language, Content-Type (and Cookie) lines are added to it.
    Text headers;
    // Out: the "Location:" value; without one, the whole response header text.
    Text location;
    // Redirects are not followed when true.
    bool no_auto_redirect = false;
    // In/out: the body; takes precedence over `body_text`, which it receives
    // when it was empty and a body is sent.
    ByteArray body_bytes;
    // Given at all: http requests go through this proxy ("host:port").
    std::optional<Text> proxy;
    // Out: the response's status line and header lines, joined by "\r\n".
    Text response_headers;

    // --- how long to wait, and how to stop early ---
    // A minute to connect and half a minute of silence, as the system's own
    // request functions allow by default; a body past the size limit fails
    // the request.
    TransferLimits limits;
    std::stop_token stop;
    // Out: why the request failed, for a log or a diagnosis; empty when it
    // succeeded. A partial body comes with the reason it ended early.
    std::string error;
};

// The name is the one the rest of the client knows the request by: on Linux
// no WinINet is involved; libcurl makes the request, with the WinINet path's
// parameter table, defaults, header lines, redirect rule and cookies.
//
// Makes the request, following redirects (curl's following and the "301
// Moved" rule together) for at most kMaxRedirects requests; gives the response body, converted from UTF-8 to GBK
// when the page is UTF-8 (cut at its first zero byte), or an empty array when
// the request could not be set up (the outputs then keep their values).
ByteArray FetchWithWinInet(WinInetRequest& request);

}  // namespace vidmora
