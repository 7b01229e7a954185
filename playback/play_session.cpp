/*
 * Starts, restarts and re-caches a play. Each path first sets a resume point two seconds back.
 * Then it either resolves the chosen quality's address on the play-start worker and launches from
 * the UI thread, or relaunches on the address already held in state.
 */
#include "playback/play_session.h"

#include "web/fetch_winhttp.h"
#include "web/fetch_wininet.h"

namespace vidmora {

namespace {

void SetResumePoint(PlayerState& s) {
    s.resumePosition = AddSaturating(s.positionSeconds, -2);
    s.resumePending = true;
}

unsigned long VideoPanel(PlaybackContext& ctx) {
    return ctx.videoPanelWindowId ? ctx.videoPanelWindowId() : 0;
}

}  // namespace

Text ResolvePlayAddress(const Text& playAddress, std::stop_token stop) {
    WinHttpRequest first;
    first.address = playAddress;
    first.no_redirects = true;
    first.stop = stop;
    FetchWithWinHttp(first);
    // A location from the first request, or a stop, ends here; the second request runs only when
    // the first gave nothing.
    if (!first.location.empty() || stop.stop_requested()) return first.location;

    WinInetRequest second;
    second.address = playAddress;
    second.no_auto_redirect = true;
    second.stop = stop;
    FetchWithWinInet(second);
    return second.location;
}

void StartPlaySession(PlaybackContext& ctx, int quality) {
    PlayerState& s = ctx.state;
    SourceState& source = ctx.source;
    SetResumePoint(s);
    // Qualities count from 1; 0, negative numbers and numbers past the offered addresses skip the
    // launch.
    if (quality >= 1 && static_cast<std::size_t>(quality) <= source.playAddresses.Count()) {
        source.preferredQuality = quality;
        // The address is copied into the job, so later changes to playAddresses do not reach it.
        ctx.playStart.Start([&ctx, playAddress = source.playAddresses.Item(quality)](
                                std::stop_token stop, platform::Lifetime::Weak job) {
            Text location = ResolvePlayAddress(playAddress, stop);
            // The context outlives every result applied: the worker drops
            // results once its owner is gone.
            platform::PostToUi(job, [&ctx, location = std::move(location)] {
                ctx.state.currentAddress = location;
                ctx.player.LaunchPlayer(ctx.state.currentAddress, VideoPanel(ctx));
                Call(ctx.seams.hideSourcePanel);
                Call(ctx.seams.showQualityPictures, ctx.source.preferredQuality);
            });
        });
        return;
    }
    Call(ctx.seams.showQualityPictures, source.preferredQuality);
}

void ToggleCacheMode(PlaybackContext& ctx) {
    PlayerState& s = ctx.state;
    SetResumePoint(s);
    // Flips between 1 and 0; any value other than 1 becomes 1.
    s.largeCacheMode = s.largeCacheMode == 1 ? 0 : 1;
    Call(ctx.seams.showCacheModePictures, s.largeCacheMode == 1);
    ReplayCurrent(ctx);
}

void ReplayCurrent(PlaybackContext& ctx) {
    ctx.player.LaunchPlayer(ctx.state.currentAddress, VideoPanel(ctx));
    Call(ctx.seams.hideSourcePanel);
}

}  // namespace vidmora
