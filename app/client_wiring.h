// A bare client: the server link, link input, play answers, the play session
// and the player wired together as the main window wires them, but with a
// plain window whose child is the video panel in the place of the main
// window's controls. The command-line player, end-to-end tests and the
// benchmarks drive it; observers see notices, list fills and pictures.
//
// Thread contract: UI thread only. It needs the platform::EventLoop and the
// display connection to exist for its whole life (it makes its windows in
// Open and destroys them, after ending the player, in its destructor).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "playback/play_session.h"
#include "playback/player.h"
#include "source/app_seams.h"
#include "source/app_state.h"
#include "source/link_request_worker.h"
#include "source/server_link.h"
#include "source/source_context.h"

namespace vidmora::platform {
class Window;
}

namespace vidmora {

class BareClient {
public:
    struct Options {
        int width = 640;
        int height = 400;
        std::string serverAddress;  // empty: the built-in server
        std::uint16_t serverPort = 0;  // 0: the built-in port
    };
    // Null when the windows cannot be made.
    static std::unique_ptr<BareClient> Open(const Options& options);
    ~BareClient();

    // Prepares the player and connects the server link (the hello or the
    // connect notice), as the main window's creation does.
    void Start();
    // The play button with this text in the link box.
    void PlayLink(const Text& link);
    // A chosen or dropped file.
    void OpenTorrent(const std::string& path);
    // A double click on row `row` of the subfile list (1-based).
    void DoubleClickSubfileRow(int row);
    // One tick of the play bar's timer: asks the player for its length while
    // it is unknown and for its position while it plays.
    void Tick();

    AppState state;
    AppSeams seams;
    ServerLink link;
    // Observers (set before Start).
    std::function<void(const Text&)> onNotice;
    std::function<void(const TextList&)> onSubfileList;
    std::function<void()> onPlayerOutput;

    Player& player() { return *player_; }
    unsigned long VideoPanelId() const;
    platform::Window& TopWindow() { return *top_; }

private:
    BareClient() = default;
    void Bind();

    LinkRequestWorker worker_;
    std::unique_ptr<platform::Window> top_;
    std::unique_ptr<platform::Window> panel_;
    std::unique_ptr<Player> player_;
    std::unique_ptr<SourceContext> source_;
    std::unique_ptr<PlaybackContext> playback_;
    int subfileRow_ = 0;
};

}  // namespace vidmora
