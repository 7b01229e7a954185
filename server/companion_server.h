// The whole companion server: the library, the server link (wire_server.h),
// the HTTP side (http_side.h) and, when asked for, the torrent streams
// (torrent_streams.h), started and stopped together.
//
// Server link messages: "vmhome", "vidmora:" + info-hash, a gcid and the
// link request, each answered as request_handler.h says; and two that say
// their own length and get no answer, sent by the client right before a
// hash request (protocol/sized_message.h):
//   "vmtrackers:" LENGTH ":" HASH ("\n" TRACKER)*   a magnet link's trackers
//   "vmtorrent:"  LENGTH ":" BYTES                  the whole .torrent (8 MiB at most)
// so that the torrent streams announce to the torrent's own trackers at once
// and, given its file, need no metadata from peers. Swarm lookups pass a
// gate: a few per client and a cap in all (request_handler.h).
//
// Thread contract: Start and Stop are called from one controlling thread.
// The server link and the HTTP side run on threads of their own and only read
// the library; the log function is called from those threads (it must be
// safe to call from several threads at once).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/http_side.h"
#include "server/indexer_search.h"
#include "server/library.h"
#include "server/redirect_signer.h"
#include "server/request_handler.h"
#include "server/torrent_streams.h"
#include "server/wire_server.h"
#include "protocol/wire_protocol.h"

namespace vidmora::server {

// The ports the client is built to find the server on.
inline constexpr std::uint16_t kDefaultLinkPort = 7209;
inline constexpr std::uint16_t kDefaultHttpPort = 7210;

struct ServerOptions {
    std::filesystem::path library;
    std::string linkAddress = "127.0.0.1";
    std::uint16_t linkPort = kDefaultLinkPort;  // 0 picks a free port
    std::string httpAddress = "127.0.0.1";
    std::uint16_t httpPort = kDefaultHttpPort;  // 0 picks a free port
    // The host that play addresses and banner addresses name; empty: the
    // HTTP address (127.0.0.1 when that is a wildcard).
    std::string publicHost;
    std::chrono::milliseconds messageGap{200};
    // The user's secret that each link client must prove first (see
    // wire_server.h); none for the plain link (vidmora-server --no-secret).
    std::optional<wire::LinkSecret> linkSecret;
    HttpLimits httpLimits;
    // Torrents the library does not hold are streamed from their swarm
    // when this is given (its log is the server's).
    std::optional<TorrentStreamOptions> streams;
    // Torznab indexers whose finds the search sites list after the library's.
    std::optional<TorznabOptions> torznab;
    std::function<void(const std::string&)> log;
};

class CompanionServer {
public:
    explicit CompanionServer(ServerOptions options);
    ~CompanionServer();

    // Scans the library, binds both ports and starts serving. Library
    // warnings go to the log; only an unreadable library folder or a port
    // that cannot be bound fails.
    bool Start(std::string* error);
    void Stop();
    // After a failed Start: a port was held by another program (or another
    // server).
    bool PortInUse() const { return portInUse_; }
    // No client is connected on the link and no HTTP connection is open
    // (a player reading media holds one); the controlling thread.
    bool Idle() const;

    std::uint16_t LinkPort() const;
    std::uint16_t HttpPort() const;
    const std::string& HttpBase() const { return httpBase_; }
    const Library& GetLibrary() const { return *library_; }
    long long StartCount() const;
    const RedirectSigner& Signer() const { return signer_; }
    // Null when the server streams no torrents.
    TorrentStreams* Streams() const { return streams_.get(); }

private:
    void Log(const std::string& line) const;
    bool Failed(std::string* error);

    ServerOptions options_;
    std::unique_ptr<Library> library_;
    std::string httpBase_;
    RedirectSigner signer_;
    std::unique_ptr<TorrentStreams> streams_;
    std::unique_ptr<IndexerSearch> search_;
    std::unique_ptr<RequestHandler> handler_;
    std::unique_ptr<HttpSide> http_;
    std::unique_ptr<WireServer> link_;
    bool portInUse_ = false;
};

}  // namespace vidmora::server
