// vidmora-cli commands over the source and playback libraries: playing a link
// or a torrent file in a bare window, one raw server request, and the
// info-hash of a torrent file.
#pragma once

#include <span>

namespace vidmora::cli {

int PlayCommand(std::span<char* const> args);
int ServerRequestCommand(std::span<char* const> args);
int InfohashCommand(std::span<char* const> args);

}  // namespace vidmora::cli
