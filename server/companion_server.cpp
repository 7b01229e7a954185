#include "server/companion_server.h"

#include <cerrno>
#include <cstring>

#include "server/ids.h"

namespace vidmora::server {

CompanionServer::CompanionServer(ServerOptions options) : options_(std::move(options)) {}

CompanionServer::~CompanionServer() { Stop(); }

void CompanionServer::Log(const std::string& line) const {
    if (options_.log) options_.log(line);
}

bool CompanionServer::Start(std::string* error) {
    // The link port is bound before anything else is done: of two servers
    // started at once, the one that gets it serves, and the other stops
    // before it has scanned a library or touched the cache's torrents or the
    // HTTP port. A client that connects meanwhile waits in the listen queue
    // rather than being refused.
    WireServerOptions link;
    link.address = options_.linkAddress;
    link.port = options_.linkPort;
    link.messageGap = options_.messageGap;
    link.secret = options_.linkSecret;
    // The answer function runs only after Start below, once the handler is made.
    link_ = std::make_unique<WireServer>(
        WireServer::DeferredAnswerFunction([this](std::uint64_t client, std::string_view request,
                                                  WireServer::Reply reply) {
            handler_->AnswerLater(client, request, [this, reply = std::move(reply)](RequestAnswer answer) {
                Log("link " + answer.summary);
                reply(std::move(answer.text));
            });
        }),
        link);
    if (!link_->Listen(error)) return Failed(error);

    std::vector<std::string> warnings;
    std::optional<Library> scanned = Library::Scan(options_.library, &warnings);
    for (const std::string& w : warnings) Log("library: " + w);
    if (!scanned) {
        if (error) *error = options_.library.string() + ": not a readable library folder";
        return false;
    }
    library_ = std::make_unique<Library>(std::move(*scanned));
    Log("library: " + std::to_string(library_->Items().size()) + " items, " +
        std::to_string(library_->Playables().size()) + " videos");

    if (options_.streams) {
        TorrentStreamOptions streams = *options_.streams;
        if (!streams.log) streams.log = options_.log;
        streams_ = std::make_unique<TorrentStreams>(std::move(streams));
        if (!streams_->Start(error)) return false;
    }
    http_ = std::make_unique<HttpSide>(*library_, signer_, streams_.get(), options_.log, options_.httpLimits);
    if (!http_->Listen(options_.httpAddress, options_.httpPort, error)) return Failed(error);
    if (options_.torznab && !options_.torznab->indexers.empty()) {
        // A torrent fetched for an indexer's row is handed to the streams,
        // so playing the row needs no metadata from its peers.
        search_ = std::make_unique<IndexerSearch>(*library_, *options_.torznab, options_.log,
                                                  [this](const std::string& hash, const std::string& metainfo) {
                                                      if (streams_) streams_->KnowTorrent(hash, metainfo);
                                                  });
        http_->SetSearch([this](const std::string& keyword, int page) { return search_->Find(keyword, page); });
    }
    std::string host = options_.publicHost;
    if (host.empty()) host = options_.httpAddress;
    if (host.empty() || host == "0.0.0.0" || host == "::") host = "127.0.0.1";
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    // The client takes any answer holding "vidmora" (exact case) for a
    // subfile list; host names ignore letter case, so such a host is
    // written in capitals and play answers stay play answers.
    if (host.find(wire::kSpacedListTag) != std::string::npos) host = AsciiUpper(host);
    httpBase_ = "http://" + host + ":" + std::to_string(http_->Port());
    http_->SetBase(httpBase_);

    handler_ = std::make_unique<RequestHandler>(*library_, httpBase_, signer_, streams_.get());

    if (!http_->Start(error)) return false;
    link_->Start();
    Log("server link on " + options_.linkAddress + ":" + std::to_string(link_->Port()) + ", HTTP on " + httpBase_);
    return true;
}

bool CompanionServer::Failed(std::string* error) {
    // Both sides bind through ListenTcp, whose reason ends with the
    // system's text for the error.
    portInUse_ = error && error->find(std::strerror(EADDRINUSE)) != std::string::npos;
    return false;
}

bool CompanionServer::Idle() const {
    if (link_ && link_->Clients() > 0) return false;
    return !http_ || http_->OpenConnections() == 0;
}

void CompanionServer::Stop() {
    if (link_) link_->Stop();
    // Searches still asking an indexer end at once.
    if (search_) search_->Stop();
    // The streams first: every read still waiting for a piece ends at once
    // (a stopped stream answers nothing more), so stopping the HTTP side
    // never waits for a swarm.
    if (streams_) streams_->Stop();
    if (http_) http_->Stop();
}

std::uint16_t CompanionServer::LinkPort() const { return link_ ? link_->Port() : 0; }
std::uint16_t CompanionServer::HttpPort() const { return http_ ? http_->Port() : 0; }
long long CompanionServer::StartCount() const { return http_ ? http_->StartCount() : 0; }

}  // namespace vidmora::server
