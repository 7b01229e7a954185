// The subtitle files the server found beside a film of a torrent: their list
// lies under the film's play address ("/play/<gcid>/<q>/subs", opened by the
// play address's own key), one keyed address a line; each address sends one
// subtitle file.
//
// Thread contract: blocking; called on a worker, stops early on `stop`.
#pragma once

#include <stop_token>
#include <string>
#include <vector>

namespace vidmora::app {

// Where the list of a play address lies; empty for an address that is no
// play address of the server ("http://h:p/play/<gcid>/<q>?key=K").
std::string SubtitleListAddress(const std::string& play_address);

struct DownloadedSubtitle {
    std::string bytes;
    std::string extension;  // ".srt", from its address's listed name
};

// Fetches the list and each subtitle on it (at most 4 MiB each), in the
// list's order; what fails to arrive is left out.
std::vector<DownloadedSubtitle> DownloadTorrentSubtitles(const std::string& play_address, std::stop_token stop);

}  // namespace vidmora::app
