// One blocking HTTP request in the manner of a scriptable request object:
// caller's headers set one by one, its own defaults, a time-out for every
// phase, an optional proxy with credentials. The play session asks a play
// address for its redirect target with it, without following the redirect.
//
// Thread contract: callable from any thread, several at once; the request
// record belongs to the calling thread for the whole call. Each call keeps
// its cookies to itself (they survive the redirects it follows). The call
// blocks until the response is complete, a time-out passes, or a stop is
// requested on `stop` from any thread, which ends the transfer at once. A
// failed request gives an empty body and empty response headers, and says
// why in `error`.
#pragma once

#include <stop_token>

#include "web/curl_transfer.h"
#include "web/proxy_settings.h"
#include "web/request_defaults.h"
#include "text/text.h"

namespace vidmora {

struct WinHttpRequest {
    // --- the call's parameters, in their order ---
    Text address;
    // 1 sends "POST", anything else "GET".
    int method = kMethodGet;
    // Sent as the body when `body_bytes` is empty.
    Text body_text;
    // In/out: sent as the "Cookie" header when not empty; afterwards the
    // merged cookie set.
    Text cookies;
    // Out: the cookies this response sets (spaces removed by the merge).
    Text new_cookies;
    // In/out: header lines joined by "\r\n", each set on the request in
    // order (a later line of the same name replaces an earlier one). Empty:
    // the default header block is used and stored here.
    Text headers;
    // Out: the "Location:" value; without one, the whole response header text.
    Text location;
    // Redirects are not followed when true.
    bool no_redirects = false;
    // Sent as the body when not empty.
    ByteArray body_bytes;
    // A proxy ("host:port", or "http=host:port;https=host:port"); "" = direct.
    Text proxy;
    // Out: the response's header lines (no status line), joined by "\r\n".
    Text response_headers;
    // Seconds allowed to resolve, connect, send and wait for each piece of
    // the answer: below 1 means 15; -1 keeps the defaults (60 to connect, 30
    // to wait).
    int timeout_seconds = 0;
    // With a proxy: credentials, for the proxy (the flag's default) or for
    // the server.
    Text proxy_user;
    Text proxy_password;
    CredentialsFor proxy_credential_flag = CredentialsFor::kProxy;

    // A body larger than this fails the request (see `error`).
    std::size_t max_body_bytes = kDefaultMaxBodyBytes;
    std::stop_token stop;
    // Out: why the request failed, for a log or a diagnosis; empty when it
    // succeeded. The caller's outputs above carry no error of their own.
    std::string error;
};

// The agent sent when the caller's headers name none.
inline constexpr std::string_view kWinHttpOwnAgent =
    "Mozilla/4.0 (compatible; Win32; WinHttp.WinHttpRequest.5)";

// The limits a time-out argument stands for.
TransferLimits WinHttpTimeLimits(int timeout_seconds);

// The name is the one the rest of the client knows the request by: on Linux
// no WinHttp object exists; libcurl makes the request with that object's
// parameters, defaults and header lines.
//
// Makes the request; gives the response body, converted from UTF-8 to GBK
// when the page is UTF-8; an empty array when the request failed.
ByteArray FetchWithWinHttp(WinHttpRequest& request);

}  // namespace vidmora
