// The subtitle files both ends know by name: the server lists those of a
// torrent beside its videos, the client loads them (listed or dropped on
// the window). Text formats only; the name's extension decides, in any
// letter case.
#pragma once

#include <string_view>

namespace vidmora::wire {

inline bool IsSubtitleFileName(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    std::string_view ext = name.substr(dot + 1);
    if (ext.size() != 3) return false;
    char lower[3];
    for (int i = 0; i < 3; ++i) lower[i] = ext[i] >= 'A' && ext[i] <= 'Z' ? static_cast<char>(ext[i] - 'A' + 'a') : ext[i];
    const std::string_view e(lower, 3);
    return e == "srt" || e == "ass" || e == "ssa" || e == "sub" || e == "vtt";
}

}  // namespace vidmora::wire
