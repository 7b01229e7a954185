// The player's output, block by block, as the reader hands it to the UI
// thread: any bytes the player (or a stream it plays) may print. The state
// carries over between the blocks of one input, as it does while a film
// plays; the input is cut into blocks at each 0xFF byte.
#include <cstdint>
#include <string_view>

#include "playback/player_output.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vidmora;
    PlayerState state;
    SourceState source;
    source.subfileGcids = {"G1", "G2"};
    PlayerOutputActions actions;
    actions.seek = [](long long, int) {};
    actions.sendToServer = [](const Text&) {};
    actions.setTimeLabelText = [](const Text&) {};
    actions.subfileListCurrentRow = [] { return 1; };
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (;;) {
        const auto cut = rest.find('\xFF');
        // The reader's blocks are at most 1023 bytes.
        ApplyPlayerOutput(state, source, rest.substr(0, std::min<std::size_t>(cut, 1023)), actions);
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);
        state.playState = rest.empty() ? state.playState : static_cast<int>(rest.front() % 8);
    }
    FormatSeconds(state.lengthSeconds);
    FormatSeconds(state.positionSeconds);
    return 0;
}
