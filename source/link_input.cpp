#include "source/link_input.h"

#include <libtorrent/hasher.hpp>
#include <libtorrent/torrent_info.hpp>

#include "source/builtin_settings.h"
#include "source/user_settings.h"
#include "text/gbk_text.h"
#include "text/letter_case.h"
#include "protocol/wire_protocol.h"
#include "text/encoding.h"
#include "text/percent_coding.h"

namespace vidmora {

namespace {

constexpr std::string_view kMagnetPrefixUpper = "MAGNET:?XT=URN:BTIH:";
constexpr std::size_t kHashLength = 40;

Text AnalysingNotice() { return Gbk("开始分析视频来源信息,用于加速视频播放..."); }

void EraseAll(Text& text, std::string_view what) {
    for (std::size_t at; (at = text.find(what)) != Text::npos;) text.erase(at, what.size());
}

}  // namespace

void OnLinkBoxPressed(SourceContext& ctx) {
    if (Get<Text>(ctx.seams.linkBoxText).empty()) return;
    Call(ctx.seams.setLinkBoxText, Get<Text>(ctx.seams.clipboardText));
}

LinkInputDecision DecideLinkInput(std::string_view boxText) {
    Text text = RemoveSpaces(boxText);
    if (text.empty() || text == Gbk(settings::kLinkBoxPlaceholderUtf8))
        return {LinkInputDecision::kNothingEntered, {}};
    if (!ContainsIgnoringCase(text, kMagnetPrefixUpper)) return {LinkInputDecision::kLink, {}};
    text = UpperAscii(text);
    EraseAll(text, kMagnetPrefixUpper);
    if (text.size() > kHashLength) text.resize(kHashLength);
    if (text.size() != kHashLength) return {LinkInputDecision::kBadMagnet, {}};
    return {LinkInputDecision::kHash, text};
}

void OnPlayClicked(SourceContext& ctx) {
    const Text boxText = Get<Text>(ctx.seams.linkBoxText);
    LinkInputDecision decision = DecideLinkInput(boxText);
    switch (decision.kind) {
    case LinkInputDecision::kNothingEntered:
        Call(ctx.seams.showNotice, Gbk("没有输入磁力链!!!"));
        return;
    case LinkInputDecision::kBadMagnet:
        Call(ctx.seams.showNotice, Gbk("输入的磁力链无法分析!!!"));
        return;
    case LinkInputDecision::kHash:
        RequestByHash(ctx, decision.hash);
        return;
    case LinkInputDecision::kLink:
        break;
    }
    Call(ctx.seams.showNotice, AnalysingNotice());
    // The lists are emptied here, on the UI thread that owns them, before the
    // worker sends: the answer can only arrive after the send.
    ctx.state.subfileGcids.Clear();
    ctx.state.subfileNames.Clear();
    // The link request is made on the link worker and sent from the UI
    // thread, unless a newer link has superseded it by then. The link box's
    // text is sent unchanged (spaces kept).
    ServerLink& link = ctx.link;
    ctx.linkWorker.Start([&link, boxText](std::stop_token stop, platform::Lifetime::Weak job) {
        if (stop.stop_requested()) return;
        Text message = PercentDecode(Gbk(LinkAnalysisPrefix())) + PercentEncodeUtf8(boxText);
        // The link outlives every result applied: the worker drops results
        // once its owner is gone.
        platform::PostToUi(job, [&link, message = std::move(message)] { SendToServer(link, message); });
    });
}

void RequestByHash(SourceContext& ctx, Text& hash) {
    Call(ctx.seams.showNotice, AnalysingNotice());
    ctx.state.subfileNames.Clear();
    ctx.state.subfileGcids.Clear();
    hash = UpperAscii(hash);
    SendToServer(ctx.link, Text(wire::kHashRequestPrefix) + hash);
}

void OnOpenTorrentClicked(SourceContext& ctx) {
    const std::filesystem::path path = Get<std::filesystem::path>(ctx.seams.chooseTorrentFile);
    if (!path.empty()) OpenTorrentFile(ctx, path);
}

void OpenTorrentFile(SourceContext& ctx, const std::filesystem::path& path) {
    if (!ContainsIgnoringCase(path.native(), "torrent")) {
        Call(ctx.seams.showNotice, Gbk("检测该文件不是BT种子!!!"));
        return;
    }
    ctx.state.torrentJustOpened = true;
    ctx.state.currentTorrent = TorrentInfo{ReadTorrentInfoHash(path)};
    Text hash = UpperAscii(ctx.state.currentTorrent.infoHash);
    RequestByHash(ctx, hash);
}

void OnResultListDoubleClicked(SourceContext& ctx, const TextList& resultHashes) {
    const int row = Get<int>(ctx.seams.resultListCurrentRow);
    // A row past the hashes has nothing to play (rows and hashes are filled
    // together, so this only guards against a list out of step).
    if (row <= 0 || static_cast<std::size_t>(row) > resultHashes.Count()) return;
    Text hash = resultHashes.Item(row);
    RequestByHash(ctx, hash);
}

Text ReadTorrentInfoHash(const std::filesystem::path& path) {
    // Loading limits keep a hostile file from taking the client's memory.
    lt::load_torrent_limits limits;
    limits.max_buffer_size = 64 * 1024 * 1024;
    try {
        lt::torrent_info info(path.native(), limits);
        // The info-hash is the SHA-1 of the "info" dictionary's bytes as the
        // file holds them, for v1, hybrid and v2-only torrents alike: the
        // server names its items the same way.
        const auto section = info.info_section();
        const lt::sha1_hash digest = lt::hasher(section.data(), static_cast<int>(section.size())).final();
        static const char* const kHex = "0123456789ABCDEF";
        Text hex;
        for (char b : digest) {
            const auto v = static_cast<unsigned char>(b);
            hex += kHex[v >> 4];
            hex += kHex[v & 15];
        }
        return hex;
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace vidmora
