// The pieces the source subsystem's procedures work on, bundled so a call
// site passes one thing. The application owns them all.
//
// Thread contract: UI thread only (the link-request worker gets copies of
// what it needs, never this).
#pragma once

#include "platform/worker.h"
#include "source/app_seams.h"
#include "source/server_link.h"
#include "source/source_state.h"

namespace vidmora {

struct SourceContext {
    SourceState& state;
    AppSeams& seams;
    ServerLink& link;
    // The link request and the torrent file's reading: a newer request
    // supersedes the one before it, which is then dropped if it has not gone
    // out yet.
    platform::SupersedingWorker& linkWorker;
};

}  // namespace vidmora
