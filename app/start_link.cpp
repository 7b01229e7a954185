#include "app/start_link.h"

#include <filesystem>

#include "app/main_window.h"
#include "platform/event_loop.h"
#include "source/link_input.h"
#include "text/encoding.h"

namespace vidmora::app {

namespace {

using namespace std::chrono_literals;

// How long a start link waits for the server link: 1500 looks, 20 ms apart
// (a look is cheap; the link's connect is what the user waits for).
constexpr int kConnectLooks = 1500;
constexpr auto kConnectLookPeriod = 20ms;

void Play(MainWindow& main, const std::string& link) {
    std::error_code error;
    if (std::filesystem::is_regular_file(link, error)) {
        OpenTorrentFile(main.source(), std::filesystem::path(link));
        return;
    }
    // Links arrive in UTF-8 from the desktop; the link box holds GBK.
    main.seams.setLinkBoxText(Utf8ToGbkText(link));
    OnPlayClicked(main.source());
}

// A link given at start comes before the server link is up: it waits for
// the connection (a while at most; then it is tried anyway, and the usual
// notices say what went wrong).
void PlayWhenConnected(MainWindow& main, const std::string& link, int looks_left) {
    platform::EventLoop* loop = platform::EventLoop::Current();
    if (main.link.Connected() || looks_left <= 0 || !loop) {
        Play(main, link);
        return;
    }
    loop->AddTimer(kConnectLookPeriod, 0ms,
                   [&main, link, looks_left] { PlayWhenConnected(main, link, looks_left - 1); });
}

}  // namespace

void OpenStartLink(MainWindow& main, const std::string& link) {
    main.window().Show();
    if (link.empty()) return;
    PlayWhenConnected(main, link, kConnectLooks);
}

}  // namespace vidmora::app
