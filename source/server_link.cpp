#include "source/server_link.h"

#include "protocol/wire_protocol.h"
#include "text/encoding.h"

namespace vidmora {

namespace {

Text ConnectFailedNotice() { return Gbk("尝试连接服务器出错,可能服务器在维护！"); }

bool Contains(std::string_view text, std::string_view marker) {
    return text.find(marker) != std::string_view::npos;
}

}  // namespace

bool ServerLink::Connected() const {
    std::lock_guard lock(mutex_);
    return transport_ != nullptr;
}

void ServerLink::Attach(std::unique_ptr<LinkTransport> transport) {
    std::lock_guard lock(mutex_);
    transport_ = std::move(transport);
}

void ServerLink::Send(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    if (transport_ && !bytes.empty()) transport_->Send(bytes);
}

void ConnectServer(ServerLink& link, AppSeams& seams, const LinkConnector& connector,
                   std::function<void(ByteArray)> onArrival) {
    std::unique_ptr<LinkTransport> transport;
    if (connector) transport = connector(link.address.c_str(), link.port, std::move(onArrival));
    if (!transport) {
        Call(seams.showNotice, ConnectFailedNotice());
        return;
    }
    link.Attach(std::move(transport));
    SendToServer(link, wire::kHello);
}

void SendToServer(ServerLink& link, std::string_view text) { link.Send(CutAtZero(text)); }

Text DescrambleServerText(std::string_view text) {
    return CutAtZero(wire::Descramble(CutAtZero(text)));
}

void OnServerData(std::string_view arrival, AppState& state,
                  const ServerMessageHandlers& handlers) {
    const Text text = DescrambleServerText(CutAtZero(arrival));
    if (text.empty()) return;  // nothing to hand anyone: no item, no tag
    DispatchServerText(text, state, handlers);
}

void DispatchServerText(const Text& text, AppState& state, const ServerMessageHandlers& handlers) {
    static const Text homeTag = Gbk(wire::kHomeTagUtf8);
    if (Contains(text, homeTag)) {
        state.homeMessageText = text;
        Call(handlers.homeData);
    } else if (!Contains(text, wire::kSpacedListTag)) {
        Call(handlers.playAnswer, text);
    } else if (!Contains(text, wire::kCompactListTag)) {
        Call(handlers.subfileListSpaced, text);
    } else {
        Call(handlers.subfileListCompact, text);
    }
}

}  // namespace vidmora
