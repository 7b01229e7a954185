#include "source/link_input.h"

#include <fstream>
#include <iterator>

#include <libtorrent/hasher.hpp>
#include <libtorrent/torrent_info.hpp>

#include "source/builtin_settings.h"
#include "source/user_settings.h"
#include "text/gbk_text.h"
#include "text/letter_case.h"
#include "protocol/sized_message.h"
#include "protocol/wire_protocol.h"
#include "text/encoding.h"
#include "text/hex.h"
#include "text/percent_coding.h"

namespace vidmora {

namespace {

constexpr std::string_view kMagnetPrefixUpper = "MAGNET:?XT=URN:BTIH:";
constexpr std::size_t kHashLength = 40;

Text AnalysingNotice() { return Gbk("开始分析视频来源信息,用于加速视频播放..."); }

void EraseAll(Text& text, std::string_view what) {
    for (std::size_t at; (at = text.find(what)) != Text::npos;) text.erase(at, what.size());
}

// The "tr" (or "tr.1", "tr.2" …) values of a magnet link's query, decoded.
std::vector<std::string> MagnetTrackers(std::string_view link) {
    std::vector<std::string> trackers;
    const std::size_t query = link.find('?');
    if (query == std::string_view::npos) return trackers;
    std::string_view rest = link.substr(query + 1);
    while (!rest.empty()) {
        const std::size_t amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string name = UpperAscii(Text(pair.substr(0, equals)));
        if (name != "TR" && !name.starts_with("TR.")) continue;
        std::string tracker = PercentDecode(pair.substr(equals + 1));
        if (!tracker.empty() && tracker.find('\n') == std::string::npos) trackers.push_back(std::move(tracker));
    }
    return trackers;
}

// What travels ahead of a hash request. A link that waits to reconnect
// would drop it with a second connect notice; the hash request gives one.
void SendAhead(SourceContext& ctx, const std::string& message) {
    if (!ctx.link.WaitingToReconnect()) ctx.link.Send(message);
}

}  // namespace

void OnLinkBoxPressed(SourceContext& ctx) {
    if (Get<Text>(ctx.seams.linkBoxText).empty()) return;
    // The text comes when the clipboard's owner has sent it.
    Call(ctx.seams.requestClipboardText, [&seams = ctx.seams](const Text& text) { Call(seams.setLinkBoxText, text); });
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
    return {LinkInputDecision::kHash, text, MagnetTrackers(RemoveSpaces(boxText))};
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
        if (!decision.trackers.empty())
            SendAhead(ctx, wire::MakeSizedMessage(wire::kTrackersPrefix,
                                                  wire::TrackersBody(decision.hash, decision.trackers)));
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
    // The newest request wins: a link request or a torrent file's reading
    // still on its way is dropped.
    ctx.linkWorker.Stop();
    Call(ctx.seams.showNotice, AnalysingNotice());
    ctx.state.subfileNames.Clear();
    ctx.state.subfileGcids.Clear();
    hash = UpperAscii(hash);
    SendToServer(ctx.link, Text(wire::kHashRequestPrefix) + hash);
}

void OnOpenTorrentClicked(SourceContext& ctx) {
    // The chooser stays open while the UI loop runs on; the file comes later.
    Call(ctx.seams.chooseTorrentFile, [&ctx](const std::filesystem::path& path) {
        if (!path.empty()) OpenTorrentFile(ctx, path);
    });
}

namespace {

// What follows a torrent file's reading, on the UI thread.
void OpenReadTorrentFile(SourceContext& ctx, TorrentFileRead file) {
    if (file.problem == TorrentFileRead::kTooLarge) {
        Call(ctx.seams.showNotice, Gbk("种子文件太大,无法打开!!!"));
        return;
    }
    if (file.problem == TorrentFileRead::kUnreadable) {
        Call(ctx.seams.showNotice, Gbk("种子文件已损坏,无法分析!!!"));
        return;
    }
    ctx.state.torrentJustOpened = true;
    ctx.state.currentTorrent = TorrentInfo{file.hash};
    SendAhead(ctx, wire::MakeSizedMessage(wire::kTorrentPrefix, file.bytes));
    Text hash = UpperAscii(ctx.state.currentTorrent.infoHash);
    RequestByHash(ctx, hash);
}

}  // namespace

void OpenTorrentFile(SourceContext& ctx, const std::filesystem::path& path) {
    if (!ContainsIgnoringCase(path.native(), "torrent")) {
        Call(ctx.seams.showNotice, Gbk("检测该文件不是BT种子!!!"));
        return;
    }
    // Reading and parsing up to 64 MiB is no work for the UI thread: the link
    // worker does it, and the rest follows on the UI thread once the file is
    // read, unless a newer request (another file, a link) came meanwhile.
    ctx.linkWorker.Start([&ctx, path](std::stop_token stop, platform::Lifetime::Weak job) {
        TorrentFileRead file = ReadTorrentFile(path);
        if (stop.stop_requested()) return;
        // The context outlives every result applied: the worker drops results
        // once its owner is gone.
        platform::PostToUi(job, [&ctx, file = std::move(file)]() mutable {
            OpenReadTorrentFile(ctx, std::move(file));
        });
    });
}

void OnResultListDoubleClicked(SourceContext& ctx, const TextList& resultHashes) {
    const int row = Get<int>(ctx.seams.resultListCurrentRow);
    // A row past the hashes has nothing to play (rows and hashes are filled
    // together, so this only guards against a list out of step).
    if (row <= 0 || static_cast<std::size_t>(row) > resultHashes.Count()) return;
    Text hash = resultHashes.Item(row);
    RequestByHash(ctx, hash);
}

Text ReadTorrentInfoHash(const std::filesystem::path& path) { return ReadTorrentFile(path).hash; }

TorrentFileRead ReadTorrentFile(const std::filesystem::path& path) {
    TorrentFileRead read;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!error && size > wire::kMaxSizedBody) {
        read.problem = TorrentFileRead::kTooLarge;
        return read;
    }
    std::ifstream in(path, std::ios::binary);
    // One byte past the cap is enough to tell a file that grew meanwhile.
    read.bytes.resize(wire::kMaxSizedBody + 1);
    in.read(read.bytes.data(), static_cast<std::streamsize>(read.bytes.size()));
    read.bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (read.bytes.size() > wire::kMaxSizedBody) {
        read.bytes.clear();
        read.problem = TorrentFileRead::kTooLarge;
        return read;
    }
    // Loading limits keep a hostile file from taking the client's memory.
    lt::load_torrent_limits limits;
    limits.max_buffer_size = static_cast<int>(wire::kMaxSizedBody);
    try {
        lt::torrent_info info(lt::span<const char>(read.bytes.data(), static_cast<std::ptrdiff_t>(read.bytes.size())),
                              limits, lt::from_span);
        // The info-hash is the SHA-1 of the "info" dictionary's bytes as the
        // file holds them, for v1, hybrid and v2-only torrents alike: the
        // server names its items the same way.
        const auto section = info.info_section();
        const lt::sha1_hash digest = lt::hasher(section.data(), static_cast<int>(section.size())).final();
        read.hash = HexEncode(std::string_view(digest.data(), digest.size()));
        return read;
    } catch (const std::exception&) {
        read.bytes.clear();
        read.problem = TorrentFileRead::kUnreadable;
        return read;
    }
}

}  // namespace vidmora
