/*
 * Splits a client's byte buffer into whole requests. RequestStart decides whether the bytes at a
 * position begin one of ours, could still grow into one, or never can. NextRequestStart finds
 * where the following marker cuts a request off. TakeRequests walks the buffer with both, holds
 * back an unfinished tail until `settled`, and reports how many bytes it used, so the rest waits
 * for the next call.
 */
#include "server/request_framing.h"

#include <algorithm>
#include <array>

#include "server/ids.h"
#include "protocol/wire_protocol.h"

namespace vidmora::server {
namespace {

// Markers that end the request before them. Gcid digits are not among them, since where one gcid
// ends and the next begins is decided by length alone.
constexpr std::array<std::string_view, 4> kRequestStarts = {wire::kHello, wire::kHashRequestPrefix, "http://",
                                                            "https://"};

std::size_t NextRequestStart(std::string_view buffer, std::size_t from) {
    std::size_t next = buffer.size();
    for (std::string_view start : kRequestStarts) next = std::min(next, buffer.find(start, from));
    return next;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view TrimSpace(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

// True only for whole gcids back to back: 80 hex digits make two, 41 digits make none.
bool IsGcidRun(std::string_view s) {
    if (s.empty() || s.size() % 40 != 0) return false;
    return IsHex(s, s.size());
}

bool CompleteByForm(std::string_view s) {
    if (s == wire::kHello) return true;
    if (s.starts_with(wire::kHashRequestPrefix)) return s.size() == wire::kHashRequestPrefix.size() + 40;
    return IsGcidRun(s);
}

enum class Start { kReadable, kTooShort, kUnreadable };

// A link request: "http://" or "https://", a host (no slash), then the
// link analysis path and query.
Start LinkRequestStart(std::string_view s) {
    for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
        if (s.size() < scheme.size()) {
            if (scheme.starts_with(s)) return Start::kTooShort;
            continue;
        }
        if (!s.starts_with(scheme)) continue;
        std::string_view rest = s.substr(scheme.size());
        std::size_t slash = rest.find('/');
        // A host with no slash yet may still grow; a slash right after the scheme means there is
        // no host.
        if (slash == std::string_view::npos) return Start::kTooShort;
        if (slash == 0) return Start::kUnreadable;
        std::string_view path = rest.substr(slash);
        if (path.size() < wire::kLinkAnalysisPathQuery.size())
            return wire::kLinkAnalysisPathQuery.starts_with(path) ? Start::kTooShort : Start::kUnreadable;
        return path.starts_with(wire::kLinkAnalysisPathQuery) ? Start::kReadable : Start::kUnreadable;
    }
    return Start::kUnreadable;
}

// Whether `s` (white space dropped in front) begins a request of ours, may
// still become one, or never can.
Start RequestStart(std::string_view s) {
    for (std::string_view marker : {wire::kHello, wire::kHashRequestPrefix}) {
        if (s.starts_with(marker)) return Start::kReadable;
        if (marker.starts_with(s)) return Start::kTooShort;
    }
    if (s.starts_with("http")) return LinkRequestStart(s);
    if (std::string_view("https://").starts_with(s)) return Start::kTooShort;
    std::size_t digits = 0;
    while (digits < s.size() && digits < 40 && IsHex(s.substr(digits, 1), 1)) ++digits;
    if (digits == 40) return Start::kReadable;
    if (digits == s.size()) return Start::kTooShort;
    return Start::kUnreadable;
}

}  // namespace

FramedRequests TakeRequests(std::string_view buffer, bool settled) {
    FramedRequests out;
    std::size_t pos = 0;
    while (pos < buffer.size()) {
        while (pos < buffer.size() && IsSpace(buffer[pos])) ++pos;
        if (pos == buffer.size()) break;
        const Start start = RequestStart(buffer.substr(pos));
        // A start that still cannot be read once the client is quiet counts like garbage: requests
        // already taken from this buffer are dropped along with it.
        if (start == Start::kUnreadable || (start == Start::kTooShort && settled)) {
            out.requests.clear();
            out.unreadable = true;
            break;
        }
        if (start == Start::kTooShort) break;
        std::size_t end;
        if (buffer.substr(pos).starts_with(wire::kHello)) {
            end = pos + wire::kHello.size();
        } else {
            // Searching from pos + 1 keeps the request's own marker at pos from ending it at once.
            end = NextRequestStart(buffer, pos + 1);
            std::string_view piece = TrimSpace(buffer.substr(pos, end - pos));
            // Gcids are hexadecimal digits and nothing else.
            const bool gcids = !piece.starts_with(wire::kHashRequestPrefix) && !piece.starts_with("http");
            if (gcids && !IsHex(piece, piece.size())) {
                out.requests.clear();
                out.unreadable = true;
                break;
            }
            // The last request in the buffer waits for more bytes unless its form is already
            // whole. For example, exactly 40 digits are taken, while 41 digits wait for the rest
            // of a second gcid.
            if (end == buffer.size() && !settled && !CompleteByForm(piece)) break;
            if (gcids && !IsGcidRun(piece)) {  // a quiet client left a part of a gcid
                out.requests.clear();
                out.unreadable = true;
                break;
            }
        }
        std::string_view request = TrimSpace(buffer.substr(pos, end - pos));
        if (IsGcidRun(request)) {
            for (std::size_t i = 0; i < request.size(); i += 40) out.requests.emplace_back(request.substr(i, 40));
        } else {
            out.requests.emplace_back(request);
        }
        pos = end;
    }
    // When a request is held back, pos stands after its leading white space, so only the request's
    // own bytes are left for the next call.
    out.consumed = out.unreadable ? buffer.size() : pos;
    return out;
}

}  // namespace vidmora::server
