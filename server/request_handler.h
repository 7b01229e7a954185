// Answers one request of the server link with one plain (unscrambled) text.
//
//   "vmhome"                 the home data
//   "vidmora:" + info-hash   a play answer for a single video, a subfile list
//                            for a torrent of several videos, or the empty
//                            spaced list for an unknown hash (also for a hash
//                            of the wrong length)
//   link-analysis prefix + percent-encoded link
//                            an ed2k link whose file name or eD2k hash matches
//                            a library video plays it; a magnet link is a hash
//                            request; an http or https address plays through a
//                            redirect of this server; anything else is unknown
//   a gcid                   a play answer for that video
//   "vmtrackers:" / "vmtorrent:" (protocol/sized_message.h)
//                            no answer: the trackers or the whole .torrent
//                            of the hash request that follows, handed to the
//                            streams (a .torrent that does not parse is
//                            logged and dropped)
// Any other text is answered like an unknown item.
//
// With torrent streams, a hash (or magnet link) the library does not hold is
// looked up in its swarm: its answer is the play answer or spaced subfile
// list of the torrent's videos once the metadata arrives, or the empty list
// after the time-out. A gcid of a streamed file gets its play answer. Library
// items always win. Lookups pass a LookupGate (a few per client, a cap in
// all); a lookup past it is answered with the empty list at once.
//
// Thread contract: the handler only reads the library and asks the streams
// (which lock for themselves); Answer may be called from any thread, and
// AnswerLater's reply may come on the streams' thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "server/library.h"
#include "server/lookup_gate.h"
#include "server/redirect_signer.h"
#include "server/torrent_streams.h"

namespace vidmora::server {

enum class RequestKind { kHello, kHash, kLink, kGcid, kTorrentData, kOther };

struct RequestAnswer {
    RequestKind kind = RequestKind::kOther;
    std::string text;     // GBK, unscrambled
    std::string summary;  // one line for the log
    // A hash to look up in its swarm: `text` is then only the answer to
    // give when there are no torrent streams.
    std::string streamHash;
};

class RequestHandler {
public:
    // `http_base` is the server's own HTTP address, "http://host:port";
    // `streams` may be null (library only).
    RequestHandler(const Library& library, std::string http_base, const RedirectSigner& signer,
                   TorrentStreams* streams = nullptr, LookupLimits limits = {});

    // The answer as far as the library (and the streams' known files) can
    // give it at once.
    RequestAnswer Answer(std::string_view request) const;
    // The whole answer: `reply` is called once, at once or when the swarm
    // has answered. `client` names the asking connection for the gate.
    void AnswerLater(std::uint64_t client, std::string_view request, std::function<void(RequestAnswer)> reply) const;
    int LookupsInFlight() const { return gate_.InFlight(); }

    const std::string& HttpBase() const { return httpBase_; }

private:
    RequestAnswer AnswerHash(std::string_view hash) const;
    RequestAnswer AnswerLink(std::string_view link) const;
    RequestAnswer AnswerEd2k(std::string_view link) const;
    RequestAnswer AnswerGcid(std::string_view gcid) const;
    RequestAnswer TakeTorrentData(std::string_view message) const;

    RequestAnswer FromListing(RequestKind kind, const std::string& hash,
                              const std::optional<TorrentListing>& listing) const;

    const Library& library_;
    std::string httpBase_;
    const RedirectSigner& signer_;
    TorrentStreams* streams_;
    mutable LookupGate gate_;
};

}  // namespace vidmora::server
