#include "server/request_framing.h"

#include <algorithm>
#include <array>

#include "server/ids.h"
#include "protocol/sized_message.h"
#include "protocol/wire_protocol.h"

namespace vidmora::server {
namespace {

constexpr std::array<std::string_view, 6> kRequestStarts = {
    wire::kHello, wire::kHashRequestPrefix, "http://", "https://", wire::kTrackersPrefix, wire::kTorrentPrefix};

std::size_t NextRequestStart(std::string_view buffer, std::size_t from) {
    std::size_t next = buffer.size();
    for (std::string_view start : kRequestStarts) next = std::min(next, buffer.find(start, from));
    return next;
}

std::string_view TrimSpace(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

bool IsGcidRun(std::string_view s) {
    if (s.empty() || s.size() % 40 != 0) return false;
    return IsHex(s, s.size());
}

bool CompleteByForm(std::string_view s) {
    if (s == wire::kHello) return true;
    if (s.starts_with(wire::kHashRequestPrefix)) return s.size() == wire::kHashRequestPrefix.size() + 40;
    return IsGcidRun(s);
}

}  // namespace

FramedRequests TakeRequests(std::string_view buffer, bool settled) {
    FramedRequests out;
    std::size_t pos = 0;
    while (pos < buffer.size()) {
        // A message that says its length is taken whole, however many reads
        // it needs: its bytes may look like anything.
        const wire::SizedFront sized = wire::ReadSizedFront(buffer.substr(pos));
        if (sized.state == wire::SizedFront::kWhole) {
            out.requests.emplace_back(buffer.substr(pos, sized.total));
            pos += sized.total;
            continue;
        }
        if (sized.state == wire::SizedFront::kIncomplete && (sized.total > 0 || !settled)) {
            out.awaiting = sized.total;
            break;
        }
        std::size_t end;
        if (buffer.substr(pos).starts_with(wire::kHello)) {
            end = pos + wire::kHello.size();
        } else {
            end = NextRequestStart(buffer, pos + 1);
            std::string_view piece = TrimSpace(buffer.substr(pos, end - pos));
            if (end == buffer.size() && !settled && !piece.empty() && !CompleteByForm(piece)) break;
        }
        std::string_view request = TrimSpace(buffer.substr(pos, end - pos));
        if (IsGcidRun(request)) {
            for (std::size_t i = 0; i < request.size(); i += 40) out.requests.emplace_back(request.substr(i, 40));
        } else if (!request.empty()) {
            out.requests.emplace_back(request);
        }
        pos = end;
    }
    out.consumed = pos;
    return out;
}

}  // namespace vidmora::server
