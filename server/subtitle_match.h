// Which subtitle files of a torrent go with which of its videos.
//
// A subtitle goes with a video whose file name, without folders and
// extension, is the same as its own, ASCII letter case ignored; a trailing
// language tag of the subtitle ("Film.zh.srt", "Film.chs.ass") is left out
// first. When a torrent holds a single video, every subtitle of it goes with
// that video. Stateless.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "protocol/subtitle_files.h"

namespace vidmora::server {

using wire::IsSubtitleFileName;

// The indices into `subtitles` (paths or names) that go with `video`, in
// the order given; `video_count` is how many videos the torrent holds.
std::vector<std::size_t> MatchingSubtitles(std::string_view video, const std::vector<std::string>& subtitles,
                                           std::size_t video_count);

}  // namespace vidmora::server
