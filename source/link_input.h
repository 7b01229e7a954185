// Link input: the link box, the play button, torrent files (chosen or
// dropped) and the result list's double click. Each way in ends as one
// request on the server link: a hash request for a magnet link or a torrent,
// a link request (made on the link worker, a new link superseding the one
// before it) for any other link. A torrent file is read on the link worker
// too, and any newer request supersedes its reading. What a hash cannot carry travels right
// before its hash request (protocol/sized_message.h): a magnet link's "tr="
// trackers, and the whole torrent file, so that the server announces to
// their trackers at once and needs no metadata from peers.
//
// Thread contract: every function here runs on the UI thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "source/source_context.h"
#include "text/text.h"

namespace vidmora {

// Left button pressed on the link box: a box that holds text gets the
// clipboard's text (empty when the clipboard has none) once it has come; an
// empty box stays.
void OnLinkBoxPressed(SourceContext& ctx);

// The play button.
void OnPlayClicked(SourceContext& ctx);

// Sends "vidmora:" and the upper-cased hash (the caller's text is upper-cased
// too), after the analysing notice; empties the subfile lists. A link
// request or a torrent file's reading still on its way is dropped: the
// newest request wins.
void RequestByHash(SourceContext& ctx, Text& hash);

// The torrent button: the open-file dialog, then OpenTorrentFile.
void OnOpenTorrentClicked(SourceContext& ctx);

// A chosen or dropped file, its path in the file system's own bytes (as the
// dialog and the drop target give it). A path without "torrent" (any letter
// case) is refused with a notice, and so is a file past the size cap or one
// that is no readable torrent (each with its own notice; nothing else
// changes). Otherwise the file goes to the server whole, then its info-hash
// is requested. The file is read and parsed on the link worker: all but the
// name test's notice follows on the UI thread once it is read, unless a
// newer request (another file, a link) came meanwhile.
void OpenTorrentFile(SourceContext& ctx, const std::filesystem::path& path);

// The result list's double click: the current row's hash, if any.
void OnResultListDoubleClicked(SourceContext& ctx, const TextList& resultHashes);

// A torrent file as the client reads it: its bytes (at most
// wire::kMaxSizedBody) and its info-hash as 40 upper-case hexadecimal digits.
struct TorrentFileRead {
    enum Problem { kNone, kTooLarge, kUnreadable } problem = kNone;
    std::string bytes;
    Text hash;
};
TorrentFileRead ReadTorrentFile(const std::filesystem::path& path);

// The info-hash of a torrent file, or the empty text when the file cannot be
// read or parsed. The path is in the file system's own encoding.
Text ReadTorrentInfoHash(const std::filesystem::path& path);

// What the play button makes of the link box's text.
struct LinkInputDecision {
    enum Kind { kNothingEntered, kBadMagnet, kHash, kLink } kind;
    Text hash;  // for kHash: 40 bytes, upper case
    std::vector<std::string> trackers;  // for kHash: the link's "tr=" values, decoded
};
LinkInputDecision DecideLinkInput(std::string_view boxText);

}  // namespace vidmora
