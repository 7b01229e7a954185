/*
 * Gives the built-in player's bytes as one view over the range between the two linked symbols,
 * begin to end.
 */
#include "playback/embedded_player.h"

extern "C" const char vidmora_player_begin[];
extern "C" const char vidmora_player_end[];

namespace vidmora {

std::string_view EmbeddedPlayerBytes() {
    return {vidmora_player_begin, static_cast<std::size_t>(vidmora_player_end - vidmora_player_begin)};
}

}  // namespace vidmora
