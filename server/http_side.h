// The server's HTTP side, on the bounded server of http_server.h:
//   /play/<gcid>/<quality>?key=K   302 with "Location:" to the media address
//   /play/<gcid>/<quality>/subs?key=K   the subtitles of that video, opened by
//                            the play address's own key: plain text, a line
//                            each "<keyed /media address>\t<file name>"
//                            (nothing when it has none);
//                            subtitle files of its torrent named like the video
//                            (subtitle_match.h)
//   /media/<file id>?key=K   the file, with Range requests (206); a file of a
//                            torrent streamed from its swarm is sent as its
//                            pieces arrive (stream_reader.h)
//   /?keyword=K&page=P       search site 1      /search/K/P.html   search site 2
//   /view/<hash>, /detail/<hash>.html          a result's own page
//   /banner/<n>              banner image n of the home data
//   /tongji.html             counts client starts
//   /go?to=<address>&key=K   302 to an address this server issued (redirect_signer.h)
//   update paths named in the catalogue, with their ".sig" beside them
// No request names a path: files are found by id or by catalogue entry only,
// and opened beneath the library folder (Library::OpenInside), so nothing
// outside the library (or the stream cache) is ever served.
//
// Web pages get nothing from it: a request whose Host names anything but
// this server (127.0.0.1, localhost, [::1] or the host of its own base
// address, with or without its port) is answered 421 on every path, so a
// name rebound to 127.0.0.1 reads nothing; play and media addresses need
// the key this process made for their path (ids alone can be worked out
// from a torrent's hash); no answer carries CORS headers.
//
// Thread contract: Listen, SetBase, Start and Stop are called from one
// controlling thread; requests are answered on the connections' threads,
// which only read the library and ask the torrent streams (which lock for
// themselves). StartCount may be read from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "server/http_server.h"
#include "server/library.h"
#include "server/redirect_signer.h"
#include "server/search_pages.h"

namespace vidmora::server {

class TorrentStreams;

class HttpSide {
public:
    using LogFunction = std::function<void(const std::string&)>;

    // `streams` may be null: then only library files are served.
    HttpSide(const Library& library, const RedirectSigner& signer, TorrentStreams* streams, LogFunction log,
             HttpLimits limits = {});
    ~HttpSide();
    HttpSide(const HttpSide&) = delete;
    HttpSide& operator=(const HttpSide&) = delete;

    // Binds; port 0 picks a free one.
    bool Listen(const std::string& address, std::uint16_t port, std::string* error);
    std::uint16_t Port() const { return server_.Port(); }
    // The address the server's own links start with, "http://host:port";
    // its host is one that requests may name.
    void SetBase(std::string http_base);
    bool Start(std::string* error = nullptr);
    void Stop();
    // What the search sites list, asked on the connection's own thread; by
    // default the library's hits. Set before Start.
    using SearchFunction = std::function<SearchAnswer(const std::string& keyword_utf8, int page)>;
    void SetSearch(SearchFunction search) { search_ = std::move(search); }

    long long StartCount() const { return starts_.load(); }
    // Open HTTP connections: a player reading media holds one.
    unsigned OpenConnections() const { return server_.OpenConnections(); }

    // The answer to one request whose headers have arrived (no socket needed
    // when `request.socket` is -1).
    HttpReply Answer(const HttpRequest& request);

private:
    SearchAnswer Find(const std::string& keyword, int page) const;
    bool NamesThisServer(std::string_view host) const;
    HttpReply AnswerKnownHost(const HttpRequest& request);
    HttpReply SignedRedirect(const std::string& path) const;

    const Library& library_;
    const RedirectSigner& signer_;
    TorrentStreams* streams_;
    std::string base_;
    SearchFunction search_;
    std::string baseHost_;  // lower case, IPv6 in brackets
    std::atomic<long long> starts_{0};
    HttpServer server_;
};

}  // namespace vidmora::server
