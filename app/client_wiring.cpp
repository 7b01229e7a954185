/*
 * Builds a top window with a child video panel, then creates the player and the source and
 * playback contexts over the shared AppState, seams, link and workers, and fills the seams so they
 * report back through the observers. Open makes the windows and calls Bind; Start must follow to
 * prepare the player and connect the server. PlayLink, OpenTorrent, DoubleClickSubfileRow and Tick
 * then drive the source and playback procedures. The destructor stops the workers and ends the
 * player before it destroys the panel and the top window.
 */
#include "app/client_wiring.h"

#include "platform/event_loop.h"
#include "platform/window.h"
#include "playback/player_commands.h"
#include "source/link_input.h"
#include "source/play_answer.h"
#include "source/tcp_link_transport.h"

namespace vidmora {

std::unique_ptr<ClientWiring> ClientWiring::Open(const Options& options) {
    std::unique_ptr<ClientWiring> c(new ClientWiring);
    platform::WindowOptions top;
    top.bounds = {50, 50, options.width, options.height};
    top.title = "Vidmora";
    top.visible = true;
    c->top_ = platform::Window::Create(top);
    if (!c->top_) return nullptr;
    platform::WindowOptions panel;
    panel.parent = c->top_.get();
    panel.bounds = {0, 0, options.width, options.height};
    panel.visible = true;
    c->panel_ = platform::Window::Create(panel);
    // A failed panel destroys the wiring with its top window already made; the destructor stops
    // the idle workers and releases that window.
    if (!c->panel_) return nullptr;
    // An empty address or a zero port leaves the link's own value in place.
    if (!options.serverAddress.empty()) c->link.address = options.serverAddress;
    if (options.serverPort) c->link.port = options.serverPort;
    c->Bind();
    return c;
}

ClientWiring::~ClientWiring() {
    // Results still on their way are dropped from here on.
    linkWorker_.Stop();
    playStart_.Stop();
    // The player ends before the window it draws into.
    player_.reset();
    panel_.reset();
    top_.reset();
}

unsigned long ClientWiring::VideoPanelId() const { return static_cast<unsigned long>(panel_->Handle()); }

void ClientWiring::Bind() {
    state.source.preferredQuality = 1;
    // The player and both contexts keep references into this object, so it must never move; the
    // private constructor means it only lives behind the pointer Open returns.
    player_ = std::make_unique<Player>(state.player, state.source, seams,
                                       [this](const Text& t) { SendToServer(link, t); });
    player_->afterOutput = [this](const std::string&) { Call(onPlayerOutput); };
    source_ = std::make_unique<SourceContext>(SourceContext{state.source, seams, link, linkWorker_});
    playback_ = std::make_unique<PlaybackContext>(PlaybackContext{
        state.player, state.source, seams, *player_, [this] { return VideoPanelId(); }, playStart_});

    seams.showNotice = [this](const Text& t) {
        state.notice.noticeText = t;
        Call(onNotice, t);
    };
    seams.fillSubfileList = [this](const TextList& names) { Call(onSubfileList, names); };
    seams.subfileListCurrentRow = [this] { return subfileRow_; };
    seams.startPlaySession = [this](int quality) { StartPlaySession(*playback_, quality); };
}

void ClientWiring::Start() {
    player_->PreparePlayer();
    ServerMessageHandlers handlers;
    handlers.playAnswer = [this](const Text& t) { HandlePlayAnswer(*source_, t); };
    handlers.subfileListSpaced = [this](const Text& t) { HandleSubfileListSpaced(*source_, t); };
    handlers.subfileListCompact = [this](const Text& t) { HandleSubfileListCompact(*source_, t); };
    handlers.homeData = [] {};  // the home screen is the main window's
    // The handlers are copied into the callback, so each chunk of server bytes is parsed against
    // state.home with the same handler set.
    ConnectServer(link, seams, ConnectTcpLink, [this, handlers](ByteArray bytes) {
        OnServerData(bytes, state.home, handlers);
    });
}

void ClientWiring::PlayLink(const Text& text) {
    Text box = text;
    // The box text is captured by value, so OnPlayClicked reads it through the seam as if it had
    // been typed; it stays until the next PlayLink.
    seams.linkBoxText = [box] { return box; };
    OnPlayClicked(*source_);
}

void ClientWiring::OpenTorrent(const std::filesystem::path& path) { OpenTorrentFile(*source_, path); }

void ClientWiring::DoubleClickSubfileRow(int row) {
    // The subfileListCurrentRow seam set in Bind returns this row to the source procedure.
    subfileRow_ = row;
    OnSubfileListDoubleClicked(*source_);
}

void ClientWiring::Tick() {
    const PlayerState& s = state.player;
    // Nothing is asked while stopped or cache-starved; the length is asked on every tick until
    // lengthText is filled, and the position is skipped while paused.
    if (s.playState == kStopped || s.playState == kCacheStarved) return;
    if (s.lengthText.empty()) player_->SendPlayerCommand(kTimeLengthCommand);
    if (s.playState != kPaused) player_->SendPlayerCommand(kTimePosCommand);
}

}  // namespace vidmora
