#include "playback/audio_tracks.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace vidmora {

void NoteAudioTracks(AudioTracks& tracks, std::string_view block) {
    constexpr std::string_view kMarker = "ID_AUDIO_ID=";
    for (std::size_t at = block.find(kMarker); at != std::string_view::npos; at = block.find(kMarker, at + 1)) {
        // A marker inside a longer word (say "XID_AUDIO_ID=") is not one.
        if (at > 0 && block[at - 1] != '\n' && block[at - 1] != '\r') continue;
        std::size_t digits = at + kMarker.size(), end = digits;
        while (end < block.size() && std::isdigit(static_cast<unsigned char>(block[end]))) ++end;
        // The number must be whole: a line cut at the block's end is left.
        if (end == digits || end - digits > 6 || end == block.size()) continue;
        const int id = std::stoi(std::string(block.substr(digits, end - digits)));
        if (std::find(tracks.ids.begin(), tracks.ids.end(), id) == tracks.ids.end()) tracks.ids.push_back(id);
    }
}

std::optional<AudioTrackChoice> CycleAudioTrack(AudioTracks& tracks) {
    if (tracks.ids.empty()) return std::nullopt;
    const int count = static_cast<int>(tracks.ids.size());
    tracks.chosen = (tracks.chosen + 1) % count;
    return AudioTrackChoice{"switch_audio " + std::to_string(tracks.ids[static_cast<std::size_t>(tracks.chosen)]) + "\n",
                            tracks.chosen + 1, count};
}

}  // namespace vidmora
