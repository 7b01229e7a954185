// Making a .torrent for a file or a folder, so that the content lies beside
// it the way the library expects. Version-1 torrents (the client and the
// server both identify a torrent by the SHA-1 of its "info" dictionary).
// Stateless; safe from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vidmora::server {

// Hashes `content` (a file or a folder) and writes the torrent to `output`.
// Gives the info-hash (40 upper-case hex digits), or nothing with a reason.
std::optional<std::string> MakeTorrent(const std::filesystem::path& content, const std::filesystem::path& output,
                                       std::string* error);

}  // namespace vidmora::server
