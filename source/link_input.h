// Link input: the link box, the play button, torrent files (chosen or
// dropped) and the result list's double click. Each way in ends as one
// request on the server link: a hash request for a magnet link or a torrent,
// a link request (made on the link worker, a new link superseding the one
// before it) for any other link.
//
// Thread contract: every function here runs on the UI thread.
#pragma once

#include <filesystem>
#include <string_view>

#include "source/source_context.h"
#include "text/text.h"

namespace vidmora {

// Left button pressed on the link box: a box that holds text gets the
// clipboard's text (empty when the clipboard has none); an empty box stays.
void OnLinkBoxPressed(SourceContext& ctx);

// The play button.
void OnPlayClicked(SourceContext& ctx);

// Sends "vidmora:" and the upper-cased hash (the caller's text is upper-cased
// too), after the analysing notice; empties the subfile lists.
void RequestByHash(SourceContext& ctx, Text& hash);

// The torrent button: the open-file dialog, then OpenTorrentFile.
void OnOpenTorrentClicked(SourceContext& ctx);

// A chosen or dropped file, its path in the file system's own bytes (as the
// dialog and the drop target give it). A path without "torrent" (any letter case) is
// refused with a notice; otherwise its info-hash is requested (empty for a
// file that is no readable torrent).
void OpenTorrentFile(SourceContext& ctx, const std::filesystem::path& path);

// The result list's double click: the current row's hash, if any.
void OnResultListDoubleClicked(SourceContext& ctx, const TextList& resultHashes);

// The info-hash of a torrent file as 40 upper-case hexadecimal digits, or the
// empty text when the file cannot be read or parsed. The path is in the
// file system's own encoding.
Text ReadTorrentInfoHash(const std::filesystem::path& path);

// What the play button makes of the link box's text.
struct LinkInputDecision {
    enum Kind { kNothingEntered, kBadMagnet, kHash, kLink } kind;
    Text hash;  // for kHash: 40 bytes, upper case
};
LinkInputDecision DecideLinkInput(std::string_view boxText);

}  // namespace vidmora
