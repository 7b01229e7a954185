#include "tools/playback_commands.h"

#include <cstdio>
#include <string>

#include "source/link_input.h"

namespace vidmora::cli {

int InfohashCommand(std::span<char* const> args) {
    if (args.size() != 1) {
        std::fputs("usage: vidmora-cli infohash FILE\n", stderr);
        return 2;
    }
    // Nothing is printed for a file that is no readable torrent.
    const std::string hash = ReadTorrentInfoHash(args[0]);
    if (!hash.empty()) std::printf("%s\n", hash.c_str());
    return 0;
}

int ServerRequestCommand(std::span<char* const> args) { return 2; }
int PlayCommand(std::span<char* const> args) { return 2; }

}  // namespace vidmora::cli
