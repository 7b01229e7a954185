/*
 * Picks the subtitle files that go with a video by comparing lower-cased file stems; a subtitle
 * stem may carry one trailing language part, which is dropped before the comparison.
 */
#include "server/subtitle_match.h"

#include <set>

#include "text/letter_case.h"

namespace vidmora::server {
namespace {

std::string_view Leaf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    // Only '/' separates folders here; a path without one is its own leaf.
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// "Dir/Film.Name.mp4" -> "film.name".
std::string Stem(std::string_view path) {
    std::string_view leaf = Leaf(path);
    const std::size_t dot = leaf.rfind('.');
    // dot > 0 keeps a name whose only dot comes first, such as ".srt", whole.
    if (dot != std::string_view::npos && dot > 0) leaf = leaf.substr(0, dot);
    return AsciiLower(leaf);
}

// A language tag: two or three letters, or one of the common Chinese forms.
bool IsLanguageTag(std::string_view tag) {
    static const std::set<std::string> kLonger = {"chs", "cht", "sc", "tc", "zh-cn", "zh-tw", "zh-hans", "zh-hant",
                                                  "chs&eng", "cht&eng", "gb", "big5"};
    // Stems are already lower-cased, so these lower-case forms and the a-z test cover every letter
    // case.
    if (kLonger.count(std::string(tag))) return true;
    if (tag.size() < 2 || tag.size() > 3) return false;
    for (char c : tag)
        if (c < 'a' || c > 'z') return false;
    return true;
}

}  // namespace

std::vector<std::size_t> MatchingSubtitles(std::string_view video, const std::vector<std::string>& subtitles,
                                           std::size_t video_count) {
    std::vector<std::size_t> matching;
    const std::string video_stem = Stem(video);
    for (std::size_t i = 0; i < subtitles.size(); ++i) {
        if (!IsSubtitleFileName(subtitles[i])) continue;
        std::string stem = Stem(subtitles[i]);
        const std::size_t dot = stem.rfind('.');
        // "Dir/Film.Name.zh.srt" gives the stem "film.name.zh"; "zh" is a tag, so "film.name" is
        // compared with the video's stem.
        const bool tagged = dot != std::string::npos && IsLanguageTag(std::string_view(stem).substr(dot + 1));
        if (video_count == 1 || stem == video_stem || (tagged && stem.substr(0, dot) == video_stem))
            matching.push_back(i);
    }
    return matching;
}

}  // namespace vidmora::server
