// What the source subsystem keeps between events: the opened torrent, the
// last play answer's addresses and the subfile list of the last answer.
//
// Thread contract: UI thread only. The link-request worker gets copies of
// what it needs, never this.
#pragma once

#include "text/text.h"

namespace vidmora {

// What the client keeps of an opened torrent file: only the info-hash (40
// hexadecimal digits, or empty when the file could not be read).
struct TorrentInfo {
    Text infoHash;
};

struct SourceState {
    TorrentInfo currentTorrent;
    // Set when a torrent file was opened; the player's first length answer
    // clears it instead of seeking to a resume point.
    bool torrentJustOpened = false;
    TextList subfileNames;
    TextList subfileGcids;
    TextList playAddresses;      // 1 standard, 2 high, 3 super definition
    int preferredQuality = 0;    // set to 1 when the main window is created
};

}  // namespace vidmora
