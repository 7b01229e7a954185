#include "playback/play_session.h"

#include "web/fetch_winhttp.h"
#include "web/fetch_wininet.h"

namespace vidmora {

namespace {

void SetResumePoint(AppState& s) {
    s.resumePosition = s.positionSeconds - 2;
    s.resumePending = true;
}

unsigned long VideoPanel(PlaybackContext& ctx) {
    return ctx.videoPanelWindowId ? ctx.videoPanelWindowId() : 0;
}

}  // namespace

Text ResolvePlayAddress(const Text& playAddress) {
    WinHttpRequest first;
    first.address = playAddress;
    first.no_redirects = true;
    FetchWithWinHttp(first);
    if (!first.location.empty()) return first.location;

    WinInetRequest second;
    second.address = playAddress;
    second.no_auto_redirect = true;
    FetchWithWinInet(second);
    return second.location;
}

void StartPlaySession(PlaybackContext& ctx, int quality) {
    AppState& s = ctx.state;
    SetResumePoint(s);
    if (quality >= 1 && static_cast<std::size_t>(quality) <= s.playAddresses.Count()) {
        s.preferredQuality = quality;
        s.currentAddress = ResolvePlayAddress(s.playAddresses.Item(quality));
        ctx.player.LaunchPlayer(s.currentAddress, VideoPanel(ctx));
        Call(ctx.seams.hideSourcePanel);
    }
    Call(ctx.seams.showQualityPictures, s.preferredQuality);
}

void ToggleCacheMode(PlaybackContext& ctx) {
    AppState& s = ctx.state;
    SetResumePoint(s);
    s.largeCacheMode = s.largeCacheMode == 1 ? 0 : 1;
    Call(ctx.seams.showCacheModePictures, s.largeCacheMode == 1);
    ReplayCurrent(ctx);
}

void ReplayCurrent(PlaybackContext& ctx) {
    ctx.player.LaunchPlayer(ctx.state.currentAddress, VideoPanel(ctx));
    Call(ctx.seams.hideSourcePanel);
}

}  // namespace vidmora
