// The player's bytes, built into the program from the installed MPlayer at
// build time (an assembler .incbin, see embedded_player.S.in).
#pragma once

#include <string_view>

namespace vidmora {

std::string_view EmbeddedPlayerBytes();

}  // namespace vidmora
