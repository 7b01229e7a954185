/*
 * Turns one framed request into a RequestAnswer by its form. Answer tries the hello marker, the
 * hash prefix, the link-analysis marker and a bare gcid in that order, and each Answer* method
 * looks in the library first. Only AnswerHash, for a well-formed hash the library lacks, sets
 * streamHash. AnswerLater then asks the torrent streams for that hash, and FromListing builds the
 * final answer from the listing; every other request is replied to at once.
 */
#include "server/request_handler.h"

#include <charconv>

#include "server/answers.h"
#include "server/ids.h"
#include "protocol/wire_protocol.h"
#include "text/percent_coding.h"
#include "text/text.h"

namespace vidmora::server {
namespace {

// What follows "url=" in a link request: the link-analysis path and query
// without its leading "/webfilemail_interface?" part, so that the host the
// client has built in does not matter.
constexpr std::string_view kLinkMarker = "webfilemail_url_analysis&url=";

// Only the text is lower-cased, so the prefix must already be written in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && AsciiLower(text.substr(0, prefix.size())) == prefix;
}

// The unknown-item answer carries no streamHash, so it never starts a swarm lookup.
RequestAnswer Unknown(RequestKind kind, std::string summary) {
    return {kind, BuildUnknownItemAnswer(), std::move(summary), {}};
}

}  // namespace

RequestHandler::RequestHandler(const Library& library, std::string http_base, const RedirectSigner& signer,
                               TorrentStreams* streams)
    : library_(library), httpBase_(std::move(http_base)), signer_(signer), streams_(streams) {}

void RequestHandler::AnswerLater(std::string_view request, std::function<void(RequestAnswer)> reply) const {
    RequestAnswer answer = Answer(request);
    // Without streams, the library-only text is the whole answer, even for an unknown hash.
    if (answer.streamHash.empty() || !streams_) {
        reply(std::move(answer));
        return;
    }
    const RequestKind kind = answer.kind;
    const std::string hash = answer.streamHash;
    // The reply runs later and reaches this handler through `this`, so the handler must outlive
    // every lookup it starts. The kind is carried over so that a magnet link still answers as a
    // link.
    streams_->Resolve(hash, [this, kind, hash, reply = std::move(reply)](std::optional<TorrentListing> listing) {
        reply(FromListing(kind, hash, listing));
    });
}

RequestAnswer RequestHandler::FromListing(RequestKind kind, const std::string& hash,
                                          const std::optional<TorrentListing>& listing) const {
    if (!listing) return Unknown(kind, "hash " + hash + ": no metadata from its swarm in time");
    if (listing->videos.empty()) return Unknown(kind, "hash " + hash + ": the torrent holds no video");
    // One video gets its play addresses directly; several become a list of name, gcid and size for
    // the client to pick from.
    if (listing->videos.size() == 1)
        return {kind, BuildAddressesAnswer(listing->videos[0].gcid, kStreamedQualities, httpBase_, signer_),
                "hash " + hash + " streams " + listing->videos[0].name, {}};
    std::vector<ListEntry> entries;
    for (const StreamedFile& f : listing->videos) entries.push_back({f.name, f.gcid, f.size});
    return {kind, BuildSpacedList(entries),
            "hash " + hash + " lists " + std::to_string(entries.size()) + " streamed files of " + listing->name, {}};
}

RequestAnswer RequestHandler::Answer(std::string_view request) const {
    if (request == wire::kHello) return {RequestKind::kHello, BuildHomeData(library_, httpBase_), "hello"};
    if (request.starts_with(wire::kHashRequestPrefix))
        return AnswerHash(request.substr(wire::kHashRequestPrefix.size()));
    // The marker is searched anywhere in the request, and this test comes before the bare-gcid
    // form. The link after the marker is percent-decoded before it is read.
    if (std::size_t at = request.find(kLinkMarker); at != std::string_view::npos)
        return AnswerLink(PercentDecode(request.substr(at + kLinkMarker.size())));
    if (IsHex(request, 40)) return AnswerGcid(request);
    return Unknown(RequestKind::kOther, "unreadable request (" + std::to_string(request.size()) + " bytes)");
}

RequestAnswer RequestHandler::AnswerHash(std::string_view hash) const {
    // A hash of the wrong form gets no streamHash, so it is never looked up in a swarm.
    if (!IsHex(hash, 40)) return Unknown(RequestKind::kHash, "hash of the wrong form");
    if (const Item* item = library_.FindItem(hash)) {
        // Exactly one playable plays at once; any other count answers with the item's subfile
        // list.
        if (item->playables.size() == 1)
            return {RequestKind::kHash, BuildPlayAnswer(library_.Playable(item->playables[0]), httpBase_, signer_),
                    "hash " + item->id + " plays " + item->name};
        return {RequestKind::kHash, BuildSubfileList(library_, *item),
                "hash " + item->id + " lists " + std::to_string(item->playables.size()) + " files of " + item->name};
    }
    // A file's own id serves as a hash too (a banner may name one).
    if (const PlayableFile* file = library_.FindPlayable(hash))
        return {RequestKind::kHash, BuildPlayAnswer(*file, httpBase_, signer_), "hash " + file->gcid + " plays " + file->name};
    RequestAnswer unknown = Unknown(RequestKind::kHash, "unknown hash " + std::string(hash));
    // Upper-casing gives one lookup key for a hash written in either case.
    unknown.streamHash = AsciiUpper(hash);
    return unknown;
}

RequestAnswer RequestHandler::AnswerGcid(std::string_view gcid) const {
    if (const PlayableFile* file = library_.FindPlayable(gcid))
        return {RequestKind::kGcid, BuildPlayAnswer(*file, httpBase_, signer_), "gcid " + file->gcid + " plays " + file->name};
    // Files known from earlier torrent lookups are tried only after the library has no match.
    if (streams_)
        if (std::optional<StreamedFile> file = streams_->FindFile(std::string(gcid)))
            return {RequestKind::kGcid, BuildAddressesAnswer(file->gcid, kStreamedQualities, httpBase_, signer_),
                    "gcid " + file->gcid + " streams " + file->name, {}};
    return Unknown(RequestKind::kGcid, "unknown gcid " + std::string(gcid));
}

RequestAnswer RequestHandler::AnswerLink(std::string_view link) const {
    if (StartsWithNoCase(link, "ed2k://")) return AnswerEd2k(link);
    constexpr std::string_view kMagnet = "magnet:?xt=urn:btih:";
    if (StartsWithNoCase(link, kMagnet)) {
        // Only the 40 characters after the btih prefix are taken, so "&dn=" or trackers after the
        // hash are ignored. The kind is then set to link, and AnswerLater carries it into the
        // later swarm answer as well.
        RequestAnswer answer = AnswerHash(link.substr(kMagnet.size(), 40));
        answer.kind = RequestKind::kLink;
        return answer;
    }
    if (StartsWithNoCase(link, "http://") || StartsWithNoCase(link, "https://")) {
        // Spaces, control bytes and non-ASCII bytes cannot stand in a
        // "Location:" header: they travel as %XX.
        std::string address;
        // Example: a space becomes %20 while printable ASCII stays as it is. The key is made over
        // this encoded address, so the redirect is checked against the same form.
        for (unsigned char c : link)
            address += (c <= 0x20 || c >= 0x7F) ? PercentEncodeEveryByte(std::string(1, static_cast<char>(c)))
                                                : std::string(1, static_cast<char>(c));
        return {RequestKind::kLink, BuildRedirectPlayAnswer(address, signer_.Key(address), httpBase_), "link to " + address};
    }
    return Unknown(RequestKind::kLink, "link of no known kind");
}

// ed2k://|file|<name>|<size>|<hash>|/ : the name may itself be percent-encoded.
RequestAnswer RequestHandler::AnswerEd2k(std::string_view link) const {
    TextList parts = SplitText(link, "|");
    if (parts.Count() < 5 || AsciiLower(parts.Item(2)) != "file")
        return Unknown(RequestKind::kLink, "ed2k link of no known form");
    std::string name = PercentDecode(parts.Item(3));
    // A match by decoded file name wins; only without one are the size and eD2k hash tried.
    if (const PlayableFile* file = library_.FindByFileName(name))
        return {RequestKind::kLink, BuildPlayAnswer(*file, httpBase_, signer_), "ed2k name " + name + " plays " + file->name};
    const std::string& size_text = parts.Item(4);
    std::uint64_t size = 0;
    auto [end, ec] = std::from_chars(size_text.data(), size_text.data() + size_text.size(), size);
    const std::string& hash = parts.Item(5);
    // The size must parse as a whole decimal number: "123abc" fails because from_chars stops
    // before the letters. The hash must also be 32 hex digits before the library is asked.
    if (ec == std::errc() && end == size_text.data() + size_text.size() && IsHex(hash, 32))
        if (const PlayableFile* file = library_.FindByEd2k(hash, size))
            return {RequestKind::kLink, BuildPlayAnswer(*file, httpBase_, signer_), "ed2k hash " + hash + " plays " + file->name};
    return Unknown(RequestKind::kLink, "ed2k link to no library file");
}

}  // namespace vidmora::server
