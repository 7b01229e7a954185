#include "playback/player_output.h"

#include <cctype>

#include "text/encoding.h"
#include "text/text_between.h"

namespace vidmora {

namespace {

bool Contains(std::string_view text, std::string_view marker) {
    return text.find(marker) != std::string_view::npos;
}

void EraseAll(Text& text, std::string_view what) {
    for (std::size_t at; (at = text.find(what)) != Text::npos;) text.erase(at, what.size());
}

void ReplaceAll(Text& text, char from, char to) {
    for (char& c : text)
        if (c == from) c = to;
}

Text TwoDigits(long long n) {
    if (n == 0) return "00";
    if (n >= 1 && n <= 9) return "0" + std::to_string(n);
    return std::to_string(n);
}

// A status line without sound reads "V:   0.1   3/  3 ...": "V:", spaces,
// then the position. Gives the offset just after "V:", or npos.
std::size_t VideoOnlyStatusAt(std::string_view chunk) {
    for (std::size_t at = chunk.find("V:"); at != std::string_view::npos;
         at = chunk.find("V:", at + 2)) {
        std::size_t i = at + 2;
        while (i < chunk.size() && chunk[i] == ' ') ++i;
        if (i > at + 2 && i < chunk.size() && (std::isdigit(static_cast<unsigned char>(chunk[i])) || chunk[i] == '-'))
            return at + 2;
    }
    return std::string_view::npos;
}

void SetPosition(PlayerState& s, long long seconds) {
    s.positionSeconds = seconds;
    s.positionText = FormatSeconds(seconds);
    if (s.playState == kBuffering || s.playState == kCacheStarved) s.playState = kPlaying;
}

void HandleEndOfFile(PlayerState& s, const SourceState& source, const PlayerOutputActions& actions) {
    if (s.sourcePanelOpened) {
        s.positionSeconds = 0;
        return;
    }
    // "stop" ends this player with the same words as a natural end: when the
    // client stopped the player itself there is nothing to ask for again.
    if (s.playState == kStopped) return;
    // At the natural end of a file of a play list the next video file plays;
    // an early end still asks for the same file again below.
    const bool playedToItsEnd =
        s.lengthSeconds > 0 && s.positionSeconds >= s.lengthSeconds - kNaturalEndMarginSeconds;
    if (playedToItsEnd && actions.playNextFile && actions.playNextFile()) return;
    // The film has played to its end unless the end came early and the
    // subfile is asked for again (it then plays on).
    if (s.lengthSeconds <= AddSaturating(s.resumePosition, 5)) {
        if (actions.filmEnded) actions.filmEnded();
        return;
    }
    const int row = actions.subfileListCurrentRow ? actions.subfileListCurrentRow() : 0;
    const Text gcid = source.subfileGcids.Item(row > 0 ? static_cast<std::size_t>(row) : 1);
    // A video played straight from a play answer has no subfile to ask for.
    if (gcid.empty()) {
        if (actions.filmEnded) actions.filmEnded();
        return;
    }
    s.resumePending = true;
    if (actions.sendToServer) actions.sendToServer(gcid);
}

void HandleLengthAnswer(PlayerState& s, SourceState& source, std::string_view chunk,
                        const PlayerOutputActions& actions) {
    // The value that follows the marker; other answers in the same block
    // (say a position answer before it) must not turn the length into 0.
    const std::size_t at = chunk.find("ANS_LENGTH=");
    Text rest(chunk.substr(at));
    EraseAll(rest, "ANS_LENGTH=");
    s.lengthSeconds = IntegerValue(rest);
    s.lengthText = FormatSeconds(s.lengthSeconds);
    if (source.torrentJustOpened) {
        source.torrentJustOpened = false;
        return;
    }
    if (s.resumePending) {
        if (actions.seek) actions.seek(s.resumePosition, 2);
        s.resumePosition = 0;
        s.resumePending = false;
    }
}

void HandleCacheFill(PlayerState& s, const PlayerOutputActions& actions) {
    Text& chunk = s.outputChunk;
    EraseAll(chunk, ":");
    EraseAll(chunk, " ");
    ReplaceAll(chunk, '(', '-');
    s.playState = kBuffering;
    s.bufferingText = Gbk("已缓冲：") + TextBetween(chunk, "fill", "-");
    if (actions.setTimeLabelText) actions.setTimeLabelText(s.bufferingText);
}

}  // namespace

Text FormatSeconds(long long x) {
    return TwoDigits(x / 3600) + ":" + TwoDigits((x % 3600) / 60) + ":" + TwoDigits(x % 60);
}

void ApplyPlayerOutput(PlayerState& s, SourceState& source, std::string_view block,
                       const PlayerOutputActions& actions) {
    s.outputChunk = CutAtZero(block);
    const std::string_view chunk = s.outputChunk;

    if (Contains(chunk, "End of file")) HandleEndOfFile(s, source, actions);

    // A status line ends the block, but a length answer sharing the read with
    // one is still taken: this player prints a status line every frame, so on
    // a busy machine nearly every answer arrives beside one and the length
    // (and the resume seek waiting for it) would never come.
    if (Contains(chunk, "A:")) {
        SetPosition(s, IntegerValue(TextBetween(chunk, "A:", " V:")));
        if (Contains(chunk, "ANS_LENGTH=")) HandleLengthAnswer(s, source, chunk, actions);
        return;
    }
    if (const std::size_t at = VideoOnlyStatusAt(chunk); at != std::string_view::npos) {
        SetPosition(s, IntegerValue(chunk.substr(at)));
        if (Contains(chunk, "ANS_LENGTH=")) HandleLengthAnswer(s, source, chunk, actions);
        return;
    }

    if (actions.closeNotice) actions.closeNotice();

    // Older builds say "Cache not filling", this one "Cache empty": both mean
    // the cache has run dry.
    if (Contains(chunk, "Cache not filling, cons") || Contains(chunk, "Cache empty, consider"))
        s.playState = kCacheStarved;

    if (Contains(chunk, "ANS_LENGTH=")) HandleLengthAnswer(s, source, chunk, actions);

    if (Contains(chunk, "Cache fill:")) HandleCacheFill(s, actions);
}

}  // namespace vidmora
