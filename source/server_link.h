// The server link: one TCP connection to the companion proxy server, the
// wire format of both directions and the dispatch of every arrival.
//
// Thread contract. ConnectServer, OnServerData and the link's construction
// and destruction run on the UI thread; the UI thread never waits on the
// network. The connect runs on a worker of the link and its outcome (the
// hello going out, or the connect notice) is applied on the UI thread; the
// transport delivers every arrival there too. SendToServer may be called
// from any thread: it queues the message, and the link's sender thread sends
// the queued messages one whole message at a time, in the order they were
// queued.
//
// A lost server. When the server closes the link (or it fails), the link
// shows the connect notice (for a server that could not prove the user's
// secret, a notice of its own) and connects again after a pause, sending the
// hello first as at start; a connect that fails is tried again the same way.
// The pauses double from `reconnectDelays.first` (1 s) up to
// `reconnectDelays.longest` (30 s) and start again at 1 s once a connect
// works; a server that is known to have come (ConnectNow) ends a pause early. The notice is shown once for each loss (and for a failed first
// connect), not for every failed retry. A message sent while the link waits
// for its next try is dropped and answered with the connect notice, so a
// play request never meets silence; one sent while a connect runs follows
// the hello.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/worker.h"
#include "protocol/wire_protocol.h"
#include "source/app_seams.h"
#include "source/builtin_settings.h"
#include "source/home_state.h"
#include "text/text.h"

namespace vidmora {

// What the link needs of a connected TCP client: a send of raw bytes. Send
// is called on the link's sender thread; the transport is made and
// destroyed on the UI thread.
class LinkTransport {
public:
    virtual ~LinkTransport() = default;
    // Sends the bytes in one operation; false when the socket refused them.
    virtual bool Send(std::string_view bytes) = 0;
};

// The UI-thread half of a connect that worked: binds the arrivals (all bytes
// readable at one notification form one arrival, delivered on the UI thread)
// and gives the transport.
// onClosed runs on the UI thread, once, when the peer closes the connection
// or it fails.
using ConnectedLink = std::function<std::unique_ptr<LinkTransport>(std::function<void(ByteArray)> onArrival,
                                                                    std::function<void()> onClosed)>;
// Why a connect failed: each has its notice.
enum class LinkConnectFailure {
    kRefused,         // nothing listens there (a server that is not running)
    kUnreachable,     // nothing answered otherwise (time-out, no route, a bad name; or no secret to prove)
    kServerUnproven,  // a server answered but could not prove the user's secret
};
struct LinkConnectResult {
    LinkConnectResult(std::nullptr_t = nullptr) {}
    LinkConnectResult(ConnectedLink connected) : link(std::move(connected)) {}
    LinkConnectResult(LinkConnectFailure why) : failure(why) {}
    ConnectedLink link;  // null when the connect failed
    LinkConnectFailure failure = LinkConnectFailure::kUnreachable;
};
// The worker half: connects to host:port, waiting as long as it must.
using LinkConnector = std::function<LinkConnectResult(const std::string& host, std::uint16_t port)>;

class ServerLink {
public:
    ServerLink();
    // Drops what is still queued and waits for a send in progress.
    ~ServerLink();
    ServerLink(const ServerLink&) = delete;
    ServerLink& operator=(const ServerLink&) = delete;

    // Where ConnectServer connects: the built-in server unless changed
    // before (tests point it at a fake peer).
    std::string address = settings::kServerAddress;
    std::uint16_t port = settings::kServerPort;
    // The pauses before connecting again after a loss or a failed connect.
    struct ReconnectDelays {
        std::chrono::milliseconds first{1000};
        std::chrono::milliseconds longest{30000};
    } reconnectDelays;

    // UI thread, after each connect's outcome (after the connect notice):
    // nothing when it worked, else how it failed. The server's autostart
    // listens here.
    std::function<void(std::optional<LinkConnectFailure>)> onConnectOutcome;

    bool Connected() const;
    // A connect has started and its outcome is not known yet.
    bool Connecting() const;
    // UI thread: takes over a connected transport (ConnectServer does this);
    // what was queued while connecting goes out now, in its order.
    void Attach(std::unique_ptr<LinkTransport> transport);
    // Any thread: queues the bytes. While the link waits to connect again
    // they are dropped and the connect notice is shown; while it was never
    // connected, dropped quietly. Failures of the socket are not reported.
    void Send(std::string_view bytes);
    // The link was lost or a connect failed, and the next try is pending.
    bool WaitingToReconnect() const;
    // UI thread: while the link waits for its next try, tries now instead
    // (a server it was waiting for has come: the client started one); the
    // pauses after a failure go on from where they were. Else nothing.
    void ConnectNow();
    // Waits until every queued message has been handed to the transport;
    // at once while not connected, as the connect's outcome needs the UI
    // loop (tests and tools; the client itself never waits).
    void WaitUntilSent();

private:
    friend void ConnectServer(ServerLink&, AppSeams&, const LinkConnector&, std::function<void(ByteArray)>);
    enum class Phase { kClosed, kConnecting, kConnected, kWaiting };
    // What ConnectServer was given, kept for connecting again.
    struct Plan {
        AppSeams* seams = nullptr;
        LinkConnector connector;
        std::function<void(ByteArray)> onArrival;
    };
    void BeginConnecting();
    // Starts a connect on the worker after `delay` (UI thread).
    void StartConnect(std::chrono::milliseconds delay);
    void ConnectDone(std::unique_ptr<LinkTransport> transport, LinkConnectFailure failure);
    void Lost();
    void ShowConnectNotice(LinkConnectFailure failure = LinkConnectFailure::kUnreachable);
    void SendQueued(std::stop_token stop);

    // Guards the transport during a send; never held with mutex_ by the
    // sender, so the UI thread's queueing never waits for the network.
    std::mutex transportMutex_;
    mutable std::mutex mutex_;  // the phase, the queue and sending_
    std::condition_variable_any changed_;
    Phase phase_ = Phase::kClosed;
    std::deque<std::string> queue_;
    bool sending_ = false;
    std::unique_ptr<LinkTransport> transport_;
    Plan plan_;  // UI thread only
    std::chrono::milliseconds nextDelay_{0};  // UI thread only
    bool noticeShown_ = false;  // for the current loss; UI thread only
    // What is posted to the UI thread for the link is dropped once it has gone.
    platform::Lifetime lifetime_;
    platform::SupersedingWorker connectWorker_;
    std::jthread sender_;
};

// Queues the hello and connects to the link's address and port on a worker;
// on the UI thread the hello then goes out, or the connect notice shows and
// the link tries again after a pause (see above). Every arrival goes to onArrival (the application hands it
// to OnServerData). Messages sent while the connect runs follow the hello.
void ConnectServer(ServerLink& link, AppSeams& seams, const LinkConnector& connector,
                   std::function<void(ByteArray)> onArrival);

// Any thread: the text's bytes, as they are, in one send.
void SendToServer(ServerLink& link, std::string_view text);

// Every byte lowered by the scramble addend (wrapping), read back as a text:
// a byte equal to the addend decodes to zero and ends the text there.
Text DescrambleServerText(std::string_view text);

// The handlers the dispatch calls, bound by the application (play answers
// and subfile lists live beside the link; home data belongs to the home
// screen).
struct ServerMessageHandlers {
    std::function<void()> homeData;  // reads HomeState::homeMessageText
    std::function<void(const Text&)> playAnswer;
    std::function<void(const Text&)> subfileListSpaced;
    std::function<void(const Text&)> subfileListCompact;
};

// Dispatches a descrambled message by content, first rule that matches:
// home data (stored in homeMessageText), a play answer (no "vidmora"), the
// spaced list (no "vidmorac"), the compact list. Case-sensitive searches.
void DispatchServerText(const Text& text, HomeState& home, const ServerMessageHandlers& handlers);

// One arrival: cut at the first zero, descramble, dispatch by content.
// An arrival whose descrambled text is empty is ignored.
void OnServerData(std::string_view arrival, HomeState& home,
                  const ServerMessageHandlers& handlers);

}  // namespace vidmora
