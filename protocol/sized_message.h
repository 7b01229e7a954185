// The server link's two messages that say their own length. They carry what
// a hash request alone cannot: a magnet link's trackers and the whole
// .torrent file. The client sends one right before the hash request of the
// same torrent; the server answers neither (it keeps what it got for that
// hash request) and the hash request is answered as always.
//
//   "vmtrackers:" LENGTH ":" HASH ( "\n" TRACKER )*
//   "vmtorrent:"  LENGTH ":" the .torrent file's bytes
//
// LENGTH is the decimal count of the bytes after its colon, at most
// kMaxSizedBody. The body may hold any byte (a .torrent holds zeros and
// anything that looks like the start of another request), so the server
// takes exactly LENGTH bytes, however many reads they need.
#pragma once

#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vidmora::wire {

inline constexpr std::string_view kTrackersPrefix = "vmtrackers:";
inline constexpr std::string_view kTorrentPrefix = "vmtorrent:";
// The largest body either carries: a .torrent past this is refused by the
// client with a notice (a film's torrent is a few hundred KB).
inline constexpr std::size_t kMaxSizedBody = 8u << 20;
inline constexpr std::size_t kMaxLengthDigits = 7;  // kMaxSizedBody has 7 digits

inline std::string MakeSizedMessage(std::string_view prefix, std::string_view body) {
    std::string message(prefix);
    message += std::to_string(body.size());
    message += ':';
    message += body;
    return message;
}

// What the front of a buffer holds.
struct SizedFront {
    enum State {
        kNotSized,    // it starts with neither prefix
        kIncomplete,  // a sized message whose bytes have not all arrived
        kWhole,       // a whole sized message of `total` bytes
        kMalformed,   // a prefix followed by no usable length
    } state = kNotSized;
    std::size_t total = 0;  // the whole message's bytes; for kIncomplete, once its length is read (else 0)
    std::string_view prefix;
    std::string_view body;  // for kWhole
};

inline SizedFront ReadSizedFront(std::string_view buffer) {
    SizedFront front;
    for (std::string_view prefix : {kTrackersPrefix, kTorrentPrefix})
        if (buffer.starts_with(prefix)) front.prefix = prefix;
    if (front.prefix.empty()) return front;
    const std::string_view rest = buffer.substr(front.prefix.size());
    const std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos) {
        const bool digits_so_far =
            rest.size() <= kMaxLengthDigits && rest.find_first_not_of("0123456789") == std::string_view::npos;
        front.state = digits_so_far ? SizedFront::kIncomplete : SizedFront::kMalformed;
        return front;
    }
    std::size_t length = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + colon, length);
    if (colon == 0 || colon > kMaxLengthDigits || ec != std::errc() || end != rest.data() + colon ||
        length > kMaxSizedBody) {
        front.state = SizedFront::kMalformed;
        return front;
    }
    front.total = front.prefix.size() + colon + 1 + length;
    if (buffer.size() < front.total) {
        front.state = SizedFront::kIncomplete;
        return front;
    }
    front.state = SizedFront::kWhole;
    front.body = buffer.substr(front.prefix.size() + colon + 1, length);
    return front;
}

inline std::string TrackersBody(std::string_view hash, const std::vector<std::string>& trackers) {
    std::string body(hash);
    for (const std::string& tracker : trackers) {
        body += '\n';
        body += tracker;
    }
    return body;
}

// The hash and the trackers of a "vmtrackers:" body (empty lines skipped).
inline std::vector<std::string> SplitTrackersBody(std::string_view body, std::string* hash) {
    std::vector<std::string> trackers;
    std::size_t newline = body.find('\n');
    *hash = std::string(body.substr(0, newline));
    while (newline != std::string_view::npos) {
        const std::size_t from = newline + 1;
        newline = body.find('\n', from);
        std::string_view line = body.substr(from, newline == std::string_view::npos ? newline : newline - from);
        if (!line.empty()) trackers.emplace_back(line);
    }
    return trackers;
}

}  // namespace vidmora::wire
