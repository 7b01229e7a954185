// The server link: one TCP connection to the companion proxy server, the
// wire format of both directions and the dispatch of every arrival.
//
// Thread contract: ConnectServer and OnServerData run on the UI thread (the
// TCP client delivers each arrival there). SendToServer may be called from
// any thread; each call is one send on the socket, serialised by a lock so
// two threads never interleave their bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "source/app_seams.h"
#include "source/app_state.h"
#include "protocol/wire_protocol.h"
#include "source/builtin_settings.h"
#include "text/text.h"

namespace vidmora {

// What the link needs of a connected TCP client: a send of raw bytes.
class LinkTransport {
public:
    virtual ~LinkTransport() = default;
    // Sends the bytes in one operation; false when the socket refused them.
    virtual bool Send(std::string_view bytes) = 0;
};

// Connects to host:port synchronously; on success the returned transport
// delivers every later arrival (all bytes readable at one notification) to
// onArrival on the UI thread. Null when the connect failed.
using LinkConnector = std::function<std::unique_ptr<LinkTransport>(
    const char* host, std::uint16_t port, std::function<void(ByteArray)> onArrival)>;

class ServerLink {
public:
    ServerLink() = default;
    ServerLink(const ServerLink&) = delete;
    ServerLink& operator=(const ServerLink&) = delete;

    // Where ConnectServer connects: the built-in server unless changed
    // before (tests point it at a fake peer).
    std::string address = settings::kServerAddress;
    std::uint16_t port = settings::kServerPort;

    bool Connected() const;
    // Takes over a connected transport (ConnectServer does this).
    void Attach(std::unique_ptr<LinkTransport> transport);
    // Sends nothing while not connected; failures are not reported.
    void Send(std::string_view bytes);

private:
    mutable std::mutex mutex_;
    std::unique_ptr<LinkTransport> transport_;
};

// Connects to the link's address and port and sends the hello, or
// shows the connect notice. Never retries. Every arrival goes to onArrival
// (the application hands it to OnServerData).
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
    std::function<void()> homeData;  // reads AppState::homeMessageText
    std::function<void(const Text&)> playAnswer;
    std::function<void(const Text&)> subfileListSpaced;
    std::function<void(const Text&)> subfileListCompact;
};

// Dispatches a descrambled message by content, first rule that matches:
// home data (stored in homeMessageText), a play answer (no "vidmora"), the
// spaced list (no "vidmorac"), the compact list. Case-sensitive searches.
void DispatchServerText(const Text& text, AppState& state, const ServerMessageHandlers& handlers);

// One arrival: cut at the first zero, descramble, dispatch by content.
// An arrival whose descrambled text is empty is ignored.
void OnServerData(std::string_view arrival, AppState& state,
                  const ServerMessageHandlers& handlers);

}  // namespace vidmora
