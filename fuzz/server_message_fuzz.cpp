// One arrival on the server link, as the client handles it: cut at the
// first zero, descrambled, dispatched by content, and a play answer or a
// subfile list handled as the application does (the quality choice, the
// subfile list, the request for the first file). The link is not connected,
// so nothing leaves the process.
#include <cstdint>
#include <string_view>

#include "platform/worker.h"
#include "source/play_answer.h"
#include "source/server_link.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vidmora;
    static ServerLink link;  // one sender thread for the whole run
    static platform::SupersedingWorker worker;
    SourceState state;
    AppSeams seams;
    HomeState home;
    SourceContext ctx{state, seams, link, worker};
    ServerMessageHandlers handlers;
    handlers.playAnswer = [&](const Text& t) { HandlePlayAnswer(ctx, t); };
    handlers.subfileListSpaced = [&](const Text& t) { HandleSubfileListSpaced(ctx, t); };
    handlers.subfileListCompact = [&](const Text& t) { HandleSubfileListCompact(ctx, t); };
    handlers.homeData = [] {};
    const std::string_view arrival(reinterpret_cast<const char*>(data), size);
    OnServerData(arrival, home, handlers);
    // The same text arriving unscrambled reaches the handlers' other paths.
    DispatchServerText(CutAtZero(arrival), home, handlers);
    if (!state.subfileGcids.Empty()) OnSubfileListDoubleClicked(ctx);
    return 0;
}
