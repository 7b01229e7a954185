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

ServerLink::ServerLink() : sender_([this](std::stop_token stop) { SendQueued(stop); }) {}

ServerLink::~ServerLink() {
    {
        std::lock_guard lock(mutex_);
        queue_.clear();
    }
    sender_.request_stop();
    sender_.join();
}

bool ServerLink::Connected() const {
    std::lock_guard lock(mutex_);
    return phase_ == Phase::kConnected;
}

bool ServerLink::Connecting() const {
    std::lock_guard lock(mutex_);
    return phase_ == Phase::kConnecting;
}

void ServerLink::BeginConnecting() {
    std::lock_guard lock(mutex_);
    phase_ = Phase::kConnecting;
}

void ServerLink::ConnectFailed() {
    std::lock_guard lock(mutex_);
    phase_ = Phase::kClosed;
    queue_.clear();
    changed_.notify_all();
}

void ServerLink::Attach(std::unique_ptr<LinkTransport> transport) {
    std::lock_guard transportLock(transportMutex_);
    std::lock_guard lock(mutex_);
    transport_ = std::move(transport);
    phase_ = transport_ ? Phase::kConnected : Phase::kClosed;
    if (!transport_) queue_.clear();
    changed_.notify_all();
}

void ServerLink::Send(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    if (phase_ == Phase::kClosed || bytes.empty()) return;
    queue_.emplace_back(bytes);
    changed_.notify_all();
}

void ServerLink::WaitUntilSent() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return (queue_.empty() || phase_ != Phase::kConnected) && !sending_; });
}

void ServerLink::SendQueued(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        if (!changed_.wait(lock, stop, [this] { return phase_ == Phase::kConnected && !queue_.empty(); }))
            return;
        const std::string message = std::move(queue_.front());
        queue_.pop_front();
        sending_ = true;
        // A send may wait for a full socket buffer: it runs without the
        // queue's lock, so that the UI thread can queue meanwhile. The
        // transport's own lock keeps it alive during the send.
        lock.unlock();
        {
            std::lock_guard transportLock(transportMutex_);
            if (transport_) transport_->Send(message);
        }
        lock.lock();
        sending_ = false;
        changed_.notify_all();
    }
}

void ConnectServer(ServerLink& link, AppSeams& seams, const LinkConnector& connector,
                   std::function<void(ByteArray)> onArrival) {
    link.BeginConnecting();
    // Queued first, the hello goes out before anything sent while the
    // connect runs.
    SendToServer(link, wire::kHello);
    link.connectWorker_.Start([&link, &seams, connector, host = link.address, port = link.port,
                               onArrival = std::move(onArrival)](std::stop_token, platform::ResultPoster poster) {
        ConnectedLink connected = connector ? connector(host, port) : nullptr;
        // The link and the seams outlive every result that is applied: the
        // link's worker drops results once the link is gone.
        poster.Post([&link, &seams, connected = std::move(connected), onArrival = std::move(onArrival)] {
            std::unique_ptr<LinkTransport> transport;
            if (connected) transport = connected(onArrival);
            if (!transport) {
                link.ConnectFailed();
                Call(seams.showNotice, ConnectFailedNotice());
                return;
            }
            link.Attach(std::move(transport));
        });
    });
}

void SendToServer(ServerLink& link, std::string_view text) { link.Send(CutAtZero(text)); }

Text DescrambleServerText(std::string_view text) {
    return CutAtZero(wire::Descramble(CutAtZero(text)));
}

void OnServerData(std::string_view arrival, HomeState& home,
                  const ServerMessageHandlers& handlers) {
    const Text text = DescrambleServerText(CutAtZero(arrival));
    if (text.empty()) return;  // nothing to hand anyone: no item, no tag
    DispatchServerText(text, home, handlers);
}

void DispatchServerText(const Text& text, HomeState& home, const ServerMessageHandlers& handlers) {
    static const Text homeTag = Gbk(wire::kHomeTagUtf8);
    if (Contains(text, homeTag)) {
        home.homeMessageText = text;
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
