// AppState: the one program-wide record of what outlives a single event.
//
// Thread contract: AppState belongs to the UI thread. Workers (the link
// request, the player output reader, searches, downloads) never touch it;
// they post their results to the UI thread, which applies them here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "text/text.h"

namespace vidmora {

// The states of the player as the play bar and the output reader see them.
enum PlayState : int {
    kStopped = 0,
    kPlaying = 1,
    kPaused = 2,
    kBuffering = 5,
    kCacheStarved = 7,
};

// What the client keeps of an opened torrent file: only the info-hash (40
// hexadecimal digits, or empty when the file could not be read).
struct TorrentInfo {
    Text infoHash;
};

struct AppState {
    // Window behaviour.
    bool isMaximised = false;
    int taskbarHeight = 0;
    bool isFullScreen = false;
    bool listPanelShown = false;
    int lastMouseX = 0;

    // Notice popup.
    Text noticeText;

    // Link input and answers.
    TorrentInfo currentTorrent;
    bool torrentJustOpened = false;
    TextList subfileNames;
    TextList subfileGcids;
    TextList playAddresses;      // 1 standard, 2 high, 3 super definition
    int preferredQuality = 0;    // set to 1 when the main window is created

    // Home data.
    Text homeMessageText;
    TextList versionInfo;
    TextList homeLinks;
    TextList homeImageUrls;
    std::vector<ByteArray> homeImages;
    int homeImageIndex = 0;

    // Result list.
    TextList resultNames;
    TextList resultHashes;
    TextList resultSizes;

    // Player process and command channel.
    Text playerPath;
    int playState = kStopped;
    int largeCacheMode = 0;
    Text lengthText;

    // Player output.
    Text outputChunk;
    long long positionSeconds = 0;
    Text positionText;
    long long lengthSeconds = 0;
    Text bufferingText;
    long long resumePosition = 0;
    bool resumePending = false;
    bool sourcePanelOpened = false;

    // Play session.
    Text currentAddress;

    // Play bar.
    bool pauseIconShown = false;
    bool muted = false;
};

}  // namespace vidmora
