// The pieces the source subsystem's procedures work on, bundled so a call
// site passes one thing. The application owns them all.
//
// Thread contract: UI thread only (the link-request worker gets copies of
// what it needs, never this).
#pragma once

#include "source/app_seams.h"
#include "source/app_state.h"
#include "source/link_request_worker.h"
#include "source/server_link.h"

namespace vidmora {

struct SourceContext {
    AppState& state;
    AppSeams& seams;
    ServerLink& link;
    LinkRequestWorker& linkWorker;
};

}  // namespace vidmora
