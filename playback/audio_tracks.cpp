#include "playback/audio_tracks.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace vidmora {

namespace {

// Every whole number that follows `marker` at a line's start in the block.
template <typename Each>
void ForEachNumberAfter(std::string_view block, std::string_view marker, Each each) {
    for (std::size_t at = block.find(marker); at != std::string_view::npos; at = block.find(marker, at + 1)) {
        // A marker inside a longer word (say "XID_AUDIO_ID=") is not one.
        if (at > 0 && block[at - 1] != '\n' && block[at - 1] != '\r') continue;
        const std::size_t digits = at + marker.size();
        std::size_t end = digits;
        while (end < block.size() && std::isdigit(static_cast<unsigned char>(block[end]))) ++end;
        // The number must be whole: a line cut at the block's end is left.
        if (end == digits || end - digits > 6 || end == block.size()) continue;
        each(std::stoi(std::string(block.substr(digits, end - digits))));
    }
}

}  // namespace

std::optional<AudioTrackHeard> NoteAudioTracks(AudioTracks& tracks, std::string_view block) {
    ForEachNumberAfter(block, "ID_AUDIO_ID=", [&tracks](int id) {
        if (std::find(tracks.ids.begin(), tracks.ids.end(), id) == tracks.ids.end()) tracks.ids.push_back(id);
    });
    std::optional<AudioTrackHeard> heard;
    ForEachNumberAfter(block, "ID_AUDIO_TRACK=", [&tracks, &heard](int id) {
        const auto it = std::find(tracks.ids.begin(), tracks.ids.end(), id);
        if (it == tracks.ids.end()) return;
        tracks.heard = static_cast<int>(it - tracks.ids.begin());
        if (!tracks.switchAsked) return;
        heard = AudioTrackHeard{tracks.heard + 1, static_cast<int>(tracks.ids.size())};
    });
    if (heard) tracks.switchAsked = false;
    return heard;
}

std::optional<Text> NextAudioTrackCommand(AudioTracks& tracks) {
    if (tracks.ids.empty()) return std::nullopt;
    const std::size_t next = static_cast<std::size_t>(tracks.heard + 1) % tracks.ids.size();
    tracks.switchAsked = true;
    return "switch_audio " + std::to_string(tracks.ids[next]) + "\n";
}

}  // namespace vidmora
