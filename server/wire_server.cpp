#include "server/wire_server.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "protocol/link_opening.h"
#include "server/listen_socket.h"
#include "server/request_framing.h"
#include "protocol/wire_protocol.h"

namespace vidmora::server {
namespace {

using Clock = std::chrono::steady_clock;

// How long accepting pauses when no descriptor is left, not even the reserve.
constexpr std::chrono::milliseconds kAcceptPause{100};

struct Connection {
    UniqueFd fd;
    std::string input;
    Clock::time_point lastInput{};
    Clock::time_point lastActivity{};  // a byte read or written
    std::deque<std::string> outbox;  // scrambled answers not yet begun
    std::size_t outboxBytes = 0;
    std::string writing;             // the answer being written
    std::size_t written = 0;
    Clock::time_point nextSend{};    // no answer starts before this
    bool peerClosed = false;
    std::uint32_t interest = 0;
    std::uint64_t number = 0;  // never reused, unlike the descriptor
    // Until the opening is done (with the secret) or the first request has
    // come (without it), the client must speak up by `openBy`.
    bool opened = false;
    Clock::time_point openBy{};
    wire::Nonce serverNonce{};
};

enum class Opening { kWaiting, kDone, kRefused };

// The server's side of the opening (link_opening.h) on the bytes the client
// has sent so far; the server's proof goes to `reply`. Refused as soon as a
// byte does not fit, so an HTTP request or any other stranger is closed on
// its first read.
Opening TakeOpening(Connection& c, const wire::LinkSecret& secret, std::string* reply) {
    const std::size_t prefix = std::min(c.input.size(), wire::kClientOpeningPrefix.size());
    if (c.input.compare(0, prefix, wire::kClientOpeningPrefix, 0, prefix) != 0) return Opening::kRefused;
    if (c.input.size() < wire::kClientOpeningSize) return c.peerClosed ? Opening::kRefused : Opening::kWaiting;
    std::optional<wire::ClientOpening> opening =
        wire::ReadClientOpening(std::string_view(c.input).substr(0, wire::kClientOpeningSize));
    if (!opening ||
        !wire::SameProof(opening->proof, wire::ClientProof(secret, c.serverNonce, opening->clientNonce)))
        return Opening::kRefused;
    c.input.erase(0, wire::kClientOpeningSize);
    *reply = wire::ServerProofMessage(wire::ServerProof(secret, c.serverNonce, opening->clientNonce));
    return Opening::kDone;
}

}  // namespace

// Answers given later wait here until the loop takes them; the loop is
// woken through `ready`. Shared with every reply function, so a late reply
// after the server has gone finds a closed box instead of a dead server.
struct WireServer::Mailbox {
    std::mutex mutex;
    std::vector<std::pair<std::uint64_t, std::string>> answers;  // by client number
    UniqueFd ready{eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
    bool closed = false;

    void Post(std::uint64_t client, std::string answer) {
        std::lock_guard lock(mutex);
        if (closed) return;
        answers.emplace_back(client, std::move(answer));
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t w = ::write(ready.get(), &one, sizeof one);
    }
    std::vector<std::pair<std::uint64_t, std::string>> Take() {
        std::lock_guard lock(mutex);
        std::uint64_t count = 0;
        [[maybe_unused]] ssize_t r = ::read(ready.get(), &count, sizeof count);
        return std::exchange(answers, {});
    }
};

WireServer::WireServer(AnswerFunction answer, WireServerOptions options)
    : WireServer(DeferredAnswerFunction([answer = std::move(answer)](std::string_view request, Reply reply) {
                     reply(answer(request));
                 }),
                 std::move(options)) {}

WireServer::WireServer(DeferredAnswerFunction answer, WireServerOptions options)
    : answer_(std::move(answer)), mailbox_(std::make_shared<Mailbox>()), options_(std::move(options)) {}

WireServer::~WireServer() { Stop(); }

bool WireServer::Listen(std::string* error) {
    ListeningSocket socket = ListenTcp(options_.address, options_.port, SOCK_NONBLOCK, error);
    if (!socket.fd) return false;
    UniqueFd fd = std::move(socket.fd);
    port_ = socket.port;
    UniqueFd wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    UniqueFd epoll(epoll_create1(EPOLL_CLOEXEC));
    if (!wake || !epoll || !mailbox_->ready || !Watch(epoll.get(), fd.get(), EPOLLIN, EPOLL_CTL_ADD) ||
        !Watch(epoll.get(), wake.get(), EPOLLIN, EPOLL_CTL_ADD) ||
        !Watch(epoll.get(), mailbox_->ready.get(), EPOLLIN, EPOLL_CTL_ADD)) {
        if (error) *error = std::string("cannot watch the listening socket: ") + std::strerror(errno);
        return false;
    }
    // Kept open so that, when every descriptor is taken, one can be given
    // back to accept a waiting client and close it (see AcceptClients).
    reserve_ = UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    listener_ = std::move(fd);
    wake_ = std::move(wake);
    epoll_ = std::move(epoll);
    return true;
}

void WireServer::Start() {
    if (!thread_.joinable() && listener_) thread_ = std::thread([this] { Loop(); });
}

void WireServer::Stop() {
    {
        std::lock_guard lock(mailbox_->mutex);
        mailbox_->closed = true;
    }
    if (!thread_.joinable()) return;
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t w = ::write(wake_.get(), &one, sizeof one);
    thread_.join();
}

bool WireServer::Watch(int epoll, int fd, std::uint32_t events, int op) {
    epoll_event ev{};
    ev.events = events;
    ev.data.fd = fd;
    return epoll_ctl(epoll, op, fd, &ev) == 0;
}

void WireServer::Loop() {
    auto watch = [&](int fd, std::uint32_t events, int op) { return Watch(epoll_.get(), fd, events, op); };
    // While accepting is paused, the listener is not watched until then.
    constexpr Clock::time_point kNotPaused = Clock::time_point::max();
    Clock::time_point resume_accepting = kNotPaused;

    std::unordered_map<int, Connection> clients;
    std::unordered_map<std::uint64_t, int> client_by_number;
    std::uint64_t next_number = 1;
    // Answers that arrived in the mailbox go to their clients' outboxes.
    auto deliver = [&] {
        for (auto& [number, answer] : mailbox_->Take()) {
            auto found = client_by_number.find(number);
            if (found == client_by_number.end()) continue;
            auto it = clients.find(found->second);
            if (it == clients.end() || it->second.number != number) continue;
            // Neither a zero byte nor one that scrambles to zero may
            // travel: either would end the message at the client.
            std::erase(answer, '\0');
            std::erase(answer, static_cast<char>(wire::kScrambledToZero));
            if (answer.empty()) continue;
            it->second.outboxBytes += answer.size();
            it->second.outbox.push_back(wire::Scramble(answer));
        }
    };
    std::vector<int> closing;
    std::vector<char> chunk(16 * 1024);
    std::vector<epoll_event> events(64);

    auto write_some = [&](Connection& c, Clock::time_point now) {
        while (c.written < c.writing.size()) {
            ssize_t n = ::send(c.fd.get(), c.writing.data() + c.written, c.writing.size() - c.written, MSG_NOSIGNAL);
            if (n > 0) {
                c.written += static_cast<std::size_t>(n);
                c.lastActivity = now;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return true;
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                return false;
            }
        }
        c.writing.clear();
        c.written = 0;
        c.nextSend = now + options_.messageGap;
        return true;
    };
    // The opening's messages are read by length, not by arrival: they go out
    // at once and leave no gap behind them.
    auto write_opening = [&](Connection& c, std::string message, Clock::time_point now) {
        const bool idle = c.writing.empty();
        c.writing += message;
        if (!idle) return true;
        if (!write_some(c, now)) return false;
        if (c.writing.empty()) c.nextSend = now;
        return true;
    };

    for (;;) {
        // Sleep until the next answer may go out or a quiet client's
        // unfinished request becomes final.
        Clock::time_point now = Clock::now();
        Clock::time_point wake = Clock::time_point::max();
        for (auto& [fd, c] : clients) {
            wake = std::min(wake, c.lastActivity + options_.idleTimeout);
            if (!c.opened) wake = std::min(wake, c.openBy);
            if (!c.input.empty()) wake = std::min(wake, c.lastInput + options_.settleTime);
            if (c.writing.empty() && !c.outbox.empty()) wake = std::min(wake, c.nextSend);
        }
        wake = std::min(wake, resume_accepting);
        int timeout = -1;
        if (wake != Clock::time_point::max()) {
            auto ms = std::chrono::ceil<std::chrono::milliseconds>(wake - now).count();
            timeout = static_cast<int>(std::clamp<long long>(ms, 0, 60'000));
        }
        int count = epoll_wait(epoll_.get(), events.data(), static_cast<int>(events.size()), timeout);
        if (count < 0) {
            if (errno != EINTR) {
                std::fprintf(stderr, "vidmora-server: the server link stops: epoll_wait: %s\n", std::strerror(errno));
                return;
            }
            count = 0;
        }
        now = Clock::now();
        if (now >= resume_accepting && watch(listener_.get(), EPOLLIN, EPOLL_CTL_MOD)) {
            resume_accepting = kNotPaused;
        }
        for (int i = 0; i < count; ++i) {
            int fd = events[i].data.fd;
            std::uint32_t what = events[i].events;
            if (fd == wake_.get()) return;
            if (fd == mailbox_->ready.get()) continue;  // taken below
            if (fd == listener_.get()) {
                for (;;) {
                    int client = accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                    if (client < 0) {
                        if (errno == EINTR || errno == ECONNABORTED) continue;
                        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
                        // Out of descriptors (or memory): the client stays
                        // queued and the listener stays readable, so waiting
                        // again would wake at once, for ever. Give the reserve
                        // back for a moment to take the client and close it: it
                        // sees its connection end instead of hanging.
                        // (The kernel takes a descriptor before it looks at the
                        // queue: an empty queue fails the same way.)
                        if ((errno == EMFILE || errno == ENFILE) && reserve_) {
                            reserve_.reset();
                            const int taken = accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC);
                            const int accept_error = errno;
                            if (taken >= 0) ::close(taken);
                            reserve_ = UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
                            if (reserve_) {
                                if (taken >= 0) continue;  // turned away: look for the next one
                                if (accept_error == EAGAIN || accept_error == EWOULDBLOCK) break;  // nobody waits
                            }
                        }
                        // Without a reserve: stop listening for a while.
                        if (watch(listener_.get(), 0, EPOLL_CTL_MOD)) resume_accepting = now + kAcceptPause;
                        break;
                    }
                    if (clients.size() >= options_.maxClients) {
                        ::close(client);  // past the cap: turned away at once
                        continue;
                    }
                    // A refused NODELAY only delays answers a little.
                    int one = 1;
                    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    UniqueFd owned(client);
                    if (!watch(client, EPOLLIN | EPOLLRDHUP, EPOLL_CTL_ADD)) continue;  // closed: cannot be served
                    Connection& c = clients[client];
                    c.fd = std::move(owned);
                    c.number = next_number++;
                    client_by_number[c.number] = client;
                    c.interest = EPOLLIN | EPOLLRDHUP;
                    c.lastActivity = now;
                    clientCount_.store(clients.size());
                    c.openBy = now + options_.openingTimeout;
                    if (options_.secret) {
                        c.serverNonce = wire::RandomNonce();
                        if (!write_opening(c, wire::ServerNonceMessage(c.serverNonce), now)) closing.push_back(client);
                    }
                }
                continue;
            }
            auto it = clients.find(fd);
            if (it == clients.end()) continue;
            Connection& c = it->second;
            if (what & (EPOLLERR | EPOLLHUP)) {
                closing.push_back(fd);
                continue;
            }
            if (what & (EPOLLIN | EPOLLRDHUP)) {
                std::size_t taken = 0;
                while (!c.peerClosed && taken < options_.inputLimit) {
                    ssize_t n = ::read(fd, chunk.data(), chunk.size());
                    if (n > 0) {
                        c.input.append(chunk.data(), static_cast<std::size_t>(n));
                        taken += static_cast<std::size_t>(n);
                        c.lastInput = now;
                        c.lastActivity = now;
                    } else if (n == 0) {
                        c.peerClosed = true;
                    } else if (errno == EINTR) {
                        continue;
                    } else {
                        if (errno != EAGAIN && errno != EWOULDBLOCK) closing.push_back(fd);
                        break;
                    }
                }
            }
            if ((what & EPOLLOUT) && !c.writing.empty() && !write_some(c, now)) closing.push_back(fd);
        }

        deliver();
        for (auto& [fd, c] : clients) {
            if (!c.opened && options_.secret && !c.input.empty()) {
                std::string proof;
                const Opening opening = TakeOpening(c, *options_.secret, &proof);
                if (opening == Opening::kRefused ||
                    (opening == Opening::kDone && !write_opening(c, std::move(proof), now))) {
                    closing.push_back(fd);
                    continue;
                }
                c.opened = opening == Opening::kDone;
            }
            if (!c.opened && now >= c.openBy) {  // silent, or never finished its opening
                closing.push_back(fd);
                continue;
            }
            if (!c.input.empty() && (c.opened || !options_.secret)) {
                bool settled = c.peerClosed || now - c.lastInput >= options_.settleTime ||
                               c.input.size() >= options_.inputLimit;
                FramedRequests framed = TakeRequests(c.input, settled);
                if (framed.unreadable) {  // not our protocol: nothing of it is answered
                    closing.push_back(fd);
                    continue;
                }
                c.input.erase(0, framed.consumed);
                if (!framed.requests.empty()) c.opened = true;
                for (const std::string& request : framed.requests)
                    answer_(request, [mailbox = mailbox_, number = c.number](std::string answer) {
                        mailbox->Post(number, std::move(answer));
                    });
                // Answers given at once join the outbox before the flood check.
                deliver();
            }
            // A client that does not read its answers (or floods) is dropped
            // before its answers pile up.
            if (c.outbox.size() > options_.outboxLimit || c.outboxBytes > options_.outboxByteLimit) {
                closing.push_back(fd);
                continue;
            }
            if (c.writing.empty() && !c.outbox.empty() && now >= c.nextSend) {
                c.writing = std::move(c.outbox.front());
                c.outbox.pop_front();
                c.outboxBytes -= c.writing.size();
                if (!write_some(c, now)) {
                    closing.push_back(fd);
                    continue;
                }
            }
            const bool quiet = c.input.empty() && c.writing.empty() && c.outbox.empty();
            if (quiet && (c.peerClosed || now - c.lastActivity >= options_.idleTimeout)) {
                closing.push_back(fd);
                continue;
            }
            std::uint32_t interest = (c.peerClosed ? 0u : std::uint32_t(EPOLLIN | EPOLLRDHUP)) |
                                     (c.writing.empty() ? 0u : std::uint32_t(EPOLLOUT));
            if (interest != c.interest) {
                c.interest = interest;
                if (!watch(fd, interest, EPOLL_CTL_MOD)) closing.push_back(fd);
            }
        }
        for (int fd : closing) {
            epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, fd, nullptr);  // a failure only means it went already
            if (auto it = clients.find(fd); it != clients.end()) client_by_number.erase(it->second.number);
            clients.erase(fd);
        }
        clientCount_.store(clients.size());
        closing.clear();
    }
}

}  // namespace vidmora::server
