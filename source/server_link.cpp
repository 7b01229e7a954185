#include "source/server_link.h"

#include <algorithm>

#include "platform/ui_thread.h"
#include "protocol/wire_protocol.h"
#include "text/encoding.h"

namespace vidmora {

namespace {

Text ConnectFailedNotice() { return Gbk("尝试连接服务器出错,可能服务器在维护！"); }
Text ServerUnprovenNotice() { return Gbk("服务器未能证明身份,已拒绝连接"); }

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

bool ServerLink::WaitingToReconnect() const {
    std::lock_guard lock(mutex_);
    return phase_ == Phase::kWaiting;
}

void ServerLink::ConnectNow() {
    if (!WaitingToReconnect()) return;
    // Supersedes the pause's job: its connect never starts.
    StartConnect(std::chrono::milliseconds(0));
}

void ServerLink::BeginConnecting() {
    std::lock_guard lock(mutex_);
    phase_ = Phase::kConnecting;
    // Queued first, the hello goes out before anything sent while the
    // connect runs.
    queue_.clear();
    queue_.emplace_back(wire::kHello);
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
    bool dropped = false;
    {
        std::lock_guard lock(mutex_);
        if (bytes.empty()) return;
        if (phase_ == Phase::kClosed) return;
        dropped = phase_ == Phase::kWaiting;
        if (!dropped) {
            queue_.emplace_back(bytes);
            changed_.notify_all();
        }
    }
    // The sender may be any thread: the notice is shown on the UI thread.
    if (dropped) {
        platform::PostToUi(lifetime_.Token(), [this] {
            if (plan_.seams) Call(plan_.seams->showNotice, ConnectFailedNotice());
        });
    }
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

void ServerLink::ShowConnectNotice(LinkConnectFailure failure) {
    if (noticeShown_ || !plan_.seams) return;
    noticeShown_ = true;
    Call(plan_.seams->showNotice,
         failure == LinkConnectFailure::kServerUnproven ? ServerUnprovenNotice() : ConnectFailedNotice());
}

void ServerLink::StartConnect(std::chrono::milliseconds delay) {
    if (delay.count() == 0) BeginConnecting();
    connectWorker_.Start([this, delay, connector = plan_.connector, host = address, port = port](
                             std::stop_token stop, platform::Lifetime::Weak job) {
        if (delay.count() > 0) {
            // The pause ends early only when the link goes (the stop).
            std::mutex m;
            std::condition_variable_any cv;
            std::unique_lock lock(m);
            if (cv.wait_for(lock, stop, delay, [] { return false; }) || stop.stop_requested()) return;
            // On the UI thread, before the connect's outcome (posts keep
            // their order), and only while the link is there.
            platform::PostToUi(job, [this] { BeginConnecting(); });
        }
        LinkConnectResult connected = connector ? connector(host, port) : LinkConnectResult();
        // The link outlives every result that is applied: the link's worker
        // drops results once the link is gone.
        platform::PostToUi(job, [this, connected = std::move(connected)] {
            std::unique_ptr<LinkTransport> transport;
            if (connected.link) {
                auto onClosed = [this, link = lifetime_.Token()] {
                    // Runs inside the transport's own handler: the transport
                    // is let go at the loop's next turn, not now.
                    platform::PostToUi(link, [this] { Lost(); });
                };
                transport = connected.link(plan_.onArrival, onClosed);
            }
            ConnectDone(std::move(transport), connected.failure);
        });
    });
}

void ServerLink::ConnectDone(std::unique_ptr<LinkTransport> transport, LinkConnectFailure failure) {
    if (transport) {
        nextDelay_ = std::chrono::milliseconds(0);
        noticeShown_ = false;
        Attach(std::move(transport));
        Call(onConnectOutcome, std::nullopt);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        phase_ = Phase::kWaiting;
        queue_.clear();
        changed_.notify_all();
    }
    ShowConnectNotice(failure);
    nextDelay_ = nextDelay_.count() == 0 ? reconnectDelays.first
                                         : std::min(nextDelay_ * 2, reconnectDelays.longest);
    StartConnect(nextDelay_);
    Call(onConnectOutcome, failure);
}

void ServerLink::Lost() {
    {
        std::lock_guard transportLock(transportMutex_);
        std::lock_guard lock(mutex_);
        if (phase_ != Phase::kConnected) return;
        transport_.reset();
        phase_ = Phase::kWaiting;
        queue_.clear();
        changed_.notify_all();
    }
    ShowConnectNotice();
    nextDelay_ = reconnectDelays.first;
    StartConnect(nextDelay_);
}

void ConnectServer(ServerLink& link, AppSeams& seams, const LinkConnector& connector,
                   std::function<void(ByteArray)> onArrival) {
    link.plan_ = {&seams, connector, std::move(onArrival)};
    link.nextDelay_ = std::chrono::milliseconds(0);
    link.noticeShown_ = false;
    link.StartConnect(std::chrono::milliseconds(0));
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
