/*
 * Turns the server's play answers and subfile lists into UI calls and server requests. Addresses,
 * gcids and names live in the shared state and are read with Item from 1, so qualities and rows
 * count from 1. Either subfile list form asks the server at once for its first gcid, then refills
 * the view.
 */
#include "source/play_answer.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "source/builtin_settings.h"
#include "text/gbk_text.h"
#include "text/encoding.h"
#include "text/letter_case.h"
#include "text/percent_coding.h"
#include "text/text_between.h"

namespace vidmora {

namespace {

Text GcidKeyWord() { return PercentDecode(settings::kGcidKeyWord); }

// A name without an extension may well be a video; a known other kind is not.
bool IsVideoName(const Text& name) {
    static constexpr std::string_view kNotVideo[] = {
        "srt", "ass", "ssa", "sub", "idx", "vtt", "txt", "nfo", "jpg", "jpeg", "png", "gif", "bmp",
        "url", "htm", "html", "torrent", "exe", "zip", "rar", "7z", "pdf", "doc", "lrc", "md5", "sfv",
        "mp3", "flac", "ape", "wav", "m4a", "aac", "ogg", "cue", "log"};
    const std::size_t dot = name.rfind('.');
    // No dot, or a dot more than 8 bytes from the end, means no extension: "Ep.1 Part Two" has 11
    // bytes from its dot, so it counts as a video.
    if (dot == Text::npos || name.size() - dot > 8) return true;
    const std::string extension = AsciiLower(std::string_view(name).substr(dot + 1));
    return std::find(std::begin(kNotVideo), std::end(kNotVideo), extension) == std::end(kNotVideo);
}

}  // namespace

TextList SplitPlayAnswer(std::string_view text) { return SplitGbk(text, '|'); }

int ChooseQuality(std::size_t count, int preferredQuality) {
    // Quality 3 needs three or more addresses and quality 2 needs two: 3 addresses with preference
    // 2 give 2, while 2 addresses with preference 3 give 1.
    if (count >= 3) return (preferredQuality == 3 || preferredQuality == 2) ? preferredQuality : 1;
    if (count == 2) return preferredQuality == 2 ? 2 : 1;
    return 1;
}

void HandlePlayAnswer(SourceContext& ctx, const Text& text) {
    SourceState& s = ctx.state;
    s.playAddresses = SplitPlayAnswer(text);
    // An empty first address gets the notice only; the buttons and the session stay as they were.
    if (s.playAddresses.Item(1).empty()) {
        Call(ctx.seams.showNotice, Gbk("该视频来源里的影片正在转码,暂时无法为你播放!!!"));
        return;
    }
    // Quality q sits on button q+1, so two addresses disable button 4 and enable buttons 2 and 3.
    for (int button = 2; button <= 4; ++button) Call(ctx.seams.setQualityButtonDisabled, button, true);
    const std::size_t offered = std::min<std::size_t>(s.playAddresses.Count(), 3);
    for (std::size_t quality = 1; quality <= offered; ++quality)
        Call(ctx.seams.setQualityButtonDisabled, static_cast<int>(quality) + 1, false);
    Call(ctx.seams.startPlaySession, ChooseQuality(s.playAddresses.Count(), s.preferredQuality));
}

void HandleSubfileListCompact(SourceContext& ctx, const Text& text) {
    SourceState& s = ctx.state;
    // The compact form has no spaces after its colons or commas; kAll collects every gcid into the
    // list.
    TextBetween(text, GcidKeyWord() + "\":\"", "\",", BetweenMode::kAll, &s.subfileGcids);
    if (s.subfileGcids.Empty()) return;
    // The compact form shows only its first name.
    s.subfileNames.Clear();
    s.subfileNames.Add(TextBetween(text, "name\":\"", "\","));
    SendToServer(ctx.link, s.subfileGcids.Item(1));
    FillSubfileList(ctx);
}

void HandleSubfileListSpaced(SourceContext& ctx, const Text& text) {
    SourceState& s = ctx.state;
    TextBetween(text, GcidKeyWord() + "\": \"", "\", ", BetweenMode::kAll, &s.subfileGcids);
    // The names arrive as percent-encoded UTF-8.
    const Text decoded = PercentDecodeUtf8(text);
    // Gcids come from the raw text and names from the decoded one, so the two counts may differ.
    TextBetween(decoded, "name\": \"", "\", ", BetweenMode::kAll, &s.subfileNames);
    if (s.subfileGcids.Empty()) {
        Call(ctx.seams.showNotice, Gbk("这个信息来源里没有找到影片信息!!!"));
        return;
    }
    SendToServer(ctx.link, s.subfileGcids.Item(1));
    FillSubfileList(ctx);
}

void FillSubfileList(SourceContext& ctx) { Call(ctx.seams.fillSubfileList, ctx.state.subfileNames); }

void OnSubfileListDoubleClicked(SourceContext& ctx) {
    const int row = Get<int>(ctx.seams.subfileListCurrentRow);
    // A row past the gcids (an answer with more names than gcids) has no
    // file to ask for.
    if (row <= 0 || static_cast<std::size_t>(row) > ctx.state.subfileGcids.Count()) return;
    SendToServer(ctx.link, ctx.state.subfileGcids.Item(row));
}

int NextVideoRow(const TextList& names, const TextList& gcids, int row) {
    // Only rows that have both a name and a gcid count; starting at max(row,1)+1 makes row 0 look
    // from row 2, since row 1 plays first.
    const int rows = static_cast<int>(std::min(names.Count(), gcids.Count()));
    for (int next = std::max(row, 1) + 1; next <= rows; ++next) {
        const auto at = static_cast<std::size_t>(next);
        if (!gcids.Item(at).empty() && IsVideoName(names.Item(at))) return next;
    }
    return 0;
}

}  // namespace vidmora
