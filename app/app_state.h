// AppState: the one program-wide record of what outlives a single event,
// composed of each subsystem's own state. The subsystems below the
// application (source, playback) define their parts and their procedures
// take only those parts; what only the application uses is defined here.
//
// Thread contract: AppState belongs to the UI thread. Workers (the link
// request, the redirect request, the player output reader, searches,
// downloads) never touch it; they post their results to the UI thread, which
// applies them here.
#pragma once

#include "playback/play_bar_state.h"
#include "playback/player_state.h"
#include "source/home_state.h"
#include "source/source_state.h"
#include "text/text.h"

namespace vidmora {

struct WindowState {
    bool isMaximised = false;
    int taskbarHeight = 0;
    bool isFullScreen = false;
    bool listPanelShown = false;
    int lastMouseX = 0;
};

struct NoticeState {
    Text noticeText;
};

// The search result list: one name, hash and size per row.
struct ResultListState {
    TextList resultNames;
    TextList resultHashes;
    TextList resultSizes;
};

struct AppState {
    WindowState window;
    NoticeState notice;
    SourceState source;
    HomeState home;
    ResultListState results;
    PlayerState player;
    PlayBarState playBar;
};

}  // namespace vidmora
