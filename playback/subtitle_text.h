// Subtitle files for the player: which names are subtitles, the text's
// encoding (UTF-8 checked first, then guessed by uchardet among the Chinese
// encodings and others), and a private UTF-8 copy the player is given with
// "-utf8", so GBK, Big5 and UTF-8 files all show right.
//
// Thread contract: stateless functions, safe from any thread; the copy is
// made on a worker (it reads and writes files). A PrivateSubtitleCopy is
// owned by one thread and removes its file when it goes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/subtitle_files.h"

namespace vidmora {

using wire::IsSubtitleFileName;

// The encoding of a subtitle text as iconv names it: "UTF-8" for valid
// UTF-8 (ASCII too), else uchardet's guess ("GB18030", "BIG5", ...), else
// "GB18030", the usual encoding of Chinese subtitles that are not UTF-8.
std::string DetectTextEncoding(std::string_view bytes);

// The text in UTF-8 without a byte order mark; none when it cannot be
// converted from the detected encoding.
std::optional<std::string> SubtitleTextAsUtf8(std::string_view bytes);

// A UTF-8 copy of a subtitle file, readable by its owner only (0600), in
// `folder`, named like the original's extension; removed with the object.
class PrivateSubtitleCopy {
public:
    // Reads `source` (at most 16 MB), converts it and writes the copy; an
    // empty path() when any step failed.
    PrivateSubtitleCopy(const std::filesystem::path& source, const std::filesystem::path& folder);
    // The same from bytes already read (a download); `extension` like ".srt".
    PrivateSubtitleCopy(std::string_view bytes, std::string_view extension, const std::filesystem::path& folder);
    ~PrivateSubtitleCopy();
    PrivateSubtitleCopy(const PrivateSubtitleCopy&) = delete;
    PrivateSubtitleCopy& operator=(const PrivateSubtitleCopy&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    void Write(std::string_view bytes, std::string_view extension, const std::filesystem::path& folder);
    std::filesystem::path path_;
};

}  // namespace vidmora
