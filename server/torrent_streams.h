// Torrents the library does not hold, streamed from their swarm by a
// libtorrent session inside the server.
//
// A hash request for such a torrent adds it by its info-hash alone; peers
// come from the DHT (unless turned off), the trackers given and the trackers
// a client offered for that hash. A client may also offer the whole .torrent
// (OfferTorrentFile): the torrent is then added with its metadata, needs
// none from peers and announces to its own trackers at once. Offers wait
// for their hash request (a few at most, the oldest dropped first) or join
// the torrent at once when it is in the session already. The session adds
// torrents on its own thread, so a lookup never holds up its caller. Once its
// metadata arrives the torrent's video files are listed, each with a gcid of
// its own (the SHA-1 of "<info-hash>/<file index>", so it stays the same
// across restarts). A request made before then is answered when the metadata
// arrives, or with nothing after `metadataTimeout`.
//
// Reading a file (OpenReader) gives the pieces under the read and a window
// ahead of it deadlines in play order; a reader that moves (a seek is a new
// reader) moves its window, and a reader that ends takes back the deadlines
// no other reader needs (piece_planner.h decides). Verified pieces just
// ahead of a reader are read into memory before it asks. A torrent is
// fetched only once somebody reads it: looked up but never played, it stays
// at its metadata, with one exception: a lookup of a torrent with a single
// video is answered with that video's play addresses, which the client
// plays at once, so such a torrent is fetched from its lookup on, the
// video's first window first, while the client starts its player (the first
// reader takes over from that window). Once read, pieces nobody reads keep
// normal priority, so the rest of the torrent still arrives. Only pieces that passed libtorrent's
// hash check are ever read. A read that sees no progress for `stallTimeout`
// (the seeders went away) fails, and the HTTP reply ends early.
//
// Storage: each torrent's files lie in `cache/<info-hash>/`, its resume data
// in `cache/<info-hash>.resume`; the session's state (DHT nodes) in
// `cache/session.state`. When the cache holds more than `cacheCap` bytes the
// least recently played torrents nobody reads are removed with their files.
// A torrent nobody has read for `idlePause` is paused, after `idleRemove` it
// leaves the session (its files and resume data stay for a later play).
//
// Thread contract: every public function may be called from any thread.
// One thread of this class handles libtorrent's alerts, time-outs and the
// log; Resolve's callback runs on it (or at once on the caller's thread when
// the answer is already known). Readers block their own caller's thread
// only. Stop (also the destructor) saves the state and ends that thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/http_server.h"

namespace vidmora::server {

// A streamed file's play answer offers this many addresses, all the same file.
inline constexpr int kStreamedQualities = 3;

struct StreamedFile {
    std::string gcid;
    std::string name;  // UTF-8, the file's path inside the torrent
    std::uint64_t size = 0;
    // Gcids of the torrent's subtitle files that go with this video
    // (subtitle_match.h); they are read like any streamed file.
    std::vector<std::string> subtitles;
};

struct TorrentListing {
    std::string hash;
    std::string name;
    std::vector<StreamedFile> videos;
};

struct TorrentStreamOptions {
    std::filesystem::path cache;
    std::uint64_t cacheCap = 4ull << 30;
    std::vector<std::string> trackers;
    bool dht = true;
    // Where the session listens for peers, in libtorrent's form.
    std::string peerInterfaces = "0.0.0.0:6881,[::]:6881";
    std::chrono::milliseconds metadataTimeout{std::chrono::seconds(30)};
    std::chrono::milliseconds stallTimeout{std::chrono::seconds(30)};
    std::chrono::milliseconds idlePause{std::chrono::minutes(10)};
    std::chrono::milliseconds idleRemove{std::chrono::hours(1)};
    std::chrono::milliseconds logEvery{std::chrono::seconds(10)};
    int uploadRate = 0;      // bytes a second, 0: no limit
    int uploadSlots = 4;     // peers we upload to at once
    std::function<void(const std::string&)> log;
};

// Trackers a real server may start with (--tracker adds to none of these:
// giving one replaces the list).
const std::vector<std::string>& DefaultTrackers();

class TorrentStreams {
public:
    explicit TorrentStreams(TorrentStreamOptions options);
    ~TorrentStreams();
    TorrentStreams(const TorrentStreams&) = delete;
    TorrentStreams& operator=(const TorrentStreams&) = delete;

    bool Start(std::string* error);
    void Stop();

    // Calls `done` once with the torrent's listing, or with nothing when the
    // metadata does not arrive in time (or the hash is malformed).
    void Resolve(const std::string& hash, std::function<void(std::optional<TorrentListing>)> done);

    // A .torrent's bytes for that hash: a later Resolve of the hash starts
    // from them instead of asking peers for the metadata. A bounded number
    // are kept, the most recent.
    void KnowTorrent(const std::string& hash, std::string metainfo);

    std::optional<StreamedFile> FindFile(const std::string& gcid) const;

    // Trackers a client gave for a hash (a magnet link's "tr="): false for a
    // hash of the wrong form. Only http, https and udp addresses are kept.
    bool OfferTrackers(const std::string& hash, std::vector<std::string> trackers);
    // A whole .torrent file a client gave: its info-hash, or nothing with the
    // reason when it does not parse.
    std::optional<std::string> OfferTorrentFile(std::string_view bytes, std::string* error);

    // A reader of `length` bytes of the file from byte `first`; nothing when
    // the file is unknown. `client_socket` (or -1) lets a waiting read end
    // as soon as the client goes away.
    BodyReader OpenReader(const std::string& gcid, std::uint64_t first, std::uint64_t length, int client_socket);

    // Bytes the cache folder holds now (tests, log).
    std::uint64_t CacheBytes() const;
    // Whether the torrent is in the session, and how many readers hold
    // deadlines in it (tests).
    bool Holds(const std::string& hash) const;
    int Readers(const std::string& hash) const;
    std::size_t TorrentCount() const;
    // Payload bytes downloaded for the torrent; -1 when it is not (yet) in
    // the session.
    std::int64_t DownloadedBytes(const std::string& hash) const;

    struct Core;

private:
    std::shared_ptr<Core> core_;
};

}  // namespace vidmora::server
