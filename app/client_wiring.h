// The client wiring: the one place that binds the seams of the source and
// playback subsystems. It owns AppState, the server link, the link and
// play-start workers and the player, and wires them together as the main
// window does, with a plain window whose child is the video panel in the
// place of the main window's controls. The command-line player, end-to-end
// tests and the benchmarks drive it; observers see notices, list fills and
// player output.
//
// Thread contract: UI thread only. It needs the platform::EventLoop and the
// display connection to exist for its whole life (it makes its windows in
// Open and destroys them, after ending the player, in its destructor).
// Nothing here blocks: the connect, the link request and the redirect
// request run on workers and their results come back through the loop.
#pragma once

#include <functional>
#include <memory>
#include <filesystem>
#include <string>

#include "app/app_state.h"
#include "platform/worker.h"
#include "playback/play_session.h"
#include "playback/player.h"
#include "source/app_seams.h"
#include "source/server_link.h"
#include "source/source_context.h"

namespace vidmora::platform {
class Window;
}

namespace vidmora {

class ClientWiring {
public:
    struct Options {
        int width = 640;
        int height = 400;
        std::string serverAddress;  // empty: the built-in server
        std::uint16_t serverPort = 0;  // 0: the built-in port
    };
    // Null when the windows cannot be made.
    static std::unique_ptr<ClientWiring> Open(const Options& options);
    ~ClientWiring();

    // Prepares the player and starts connecting the server link (the hello
    // or the connect notice follow), as the main window's creation does.
    void Start();
    // The play button with this text in the link box.
    void PlayLink(const Text& link);
    // A chosen or dropped file.
    void OpenTorrent(const std::filesystem::path& path);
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
    ClientWiring() = default;
    void Bind();

    platform::SupersedingWorker linkWorker_;
    platform::SupersedingWorker playStart_;
    std::unique_ptr<platform::Window> top_;
    std::unique_ptr<platform::Window> panel_;
    std::unique_ptr<Player> player_;
    std::unique_ptr<SourceContext> source_;
    std::unique_ptr<PlaybackContext> playback_;
    int subfileRow_ = 0;
};

}  // namespace vidmora
