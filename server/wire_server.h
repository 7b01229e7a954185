// The server link's listening side: TCP, many clients at once, one epoll
// loop on one thread.
//
// The opening. With the user's secret (`secret`, the default), every client
// must prove it before its first request, and the server proves it back
// (link_opening.h): on accept the server sends "vmnonce:" and its nonce; the
// client answers "vmauth:" with its own nonce and HMAC(secret, "client" ...);
// the server answers "vmproof:" with HMAC(secret, "server" ...). Only then are
// the client's bytes read as requests, and the link's own messages follow
// unchanged. A byte that does not fit the opening, a wrong proof, or no
// complete opening within `openingTimeout` closes the connection without a
// word, so a web page that makes a browser send an HTTP request here never
// reaches the request handling. Without a secret (vidmora-server
// --no-secret) the link is plain: the first request must come within the
// same time. In both modes a connection whose bytes are not our protocol (an
// HTTP request line, garbage, a marker anywhere but at the start of a
// request; see request_framing.h) is closed at once, unanswered.
//
// Each client has its own bounded input buffer. Requests are cut from it by
// TakeRequests (request_framing.h) and answered by the answer function; every
// answer is scrambled (wire_protocol.h) and written with one write. A client
// gets its next answer only `messageGap` after the previous one was written,
// so that it has read one message before the next arrives (the client takes
// all bytes of one read as one message). A client that floods or does not
// read (more than `outboxLimit` answers, or more than `outboxByteLimit`
// bytes of them, waiting behind the one being written) is disconnected; so
// is one whose input exceeds `inputLimit` without a request in it.
//
// An answer may also come later (a torrent whose metadata is on its way):
// the deferred form of the answer function gets a reply function that may
// be called once, from any thread, at any time; an answer for a client that
// has gone meanwhile is dropped.
//
// Bounds. At most `maxClients` connections are served at once: a client past
// the cap is accepted and closed at once, so it sees its connection end
// instead of hanging in the queue. A connection on which nothing has moved
// (no byte read, none written, no answer waiting) for `idleTimeout` is
// closed: the client keeps its link open while a film plays, so the time is
// long, and only a client that vanished without a word (a half-open
// connection) or one that never speaks reaches it.
//
// Thread contract: Listen, Start and Stop are called from one controlling
// thread; the loop runs on a thread of its own, which is the only one that
// calls the answer function. Stop wakes the loop through an eventfd and
// joins it; the destructor stops. When the process runs out of descriptors,
// waiting clients are accepted and closed at once (a spare descriptor is
// kept for that) rather than left to wake the loop without end.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/unique_fd.h"
#include "protocol/link_secret.h"

namespace vidmora::server {

struct WireServerOptions {
    std::string address = "127.0.0.1";
    std::uint16_t port = 7209;  // 0 picks a free port
    std::chrono::milliseconds messageGap{200};
    std::chrono::milliseconds settleTime{50};
    std::size_t inputLimit = 64 * 1024;
    std::size_t outboxLimit = 32;
    std::size_t outboxByteLimit = 4 * 1024 * 1024;
    std::size_t maxClients = 512;
    std::chrono::milliseconds idleTimeout{30 * 60 * 1000};
    // The user's secret; none for the plain link.
    std::optional<wire::LinkSecret> secret;
    // How long a new connection may stay without its opening (without a
    // secret: without its first request).
    std::chrono::milliseconds openingTimeout{5000};
};

class WireServer {
public:
    // Gives the plain answer to one request; the empty text sends nothing.
    using AnswerFunction = std::function<std::string(std::string_view request)>;
    using Reply = std::function<void(std::string answer)>;
    using DeferredAnswerFunction = std::function<void(std::string_view request, Reply reply)>;

    WireServer(AnswerFunction answer, WireServerOptions options);
    WireServer(DeferredAnswerFunction answer, WireServerOptions options);
    ~WireServer();
    WireServer(const WireServer&) = delete;
    WireServer& operator=(const WireServer&) = delete;

    // Binds and listens; false with a reason when the address is unusable.
    bool Listen(std::string* error);
    std::uint16_t Port() const { return port_; }
    // How many clients are connected now (any thread).
    std::size_t Clients() const { return clientCount_.load(); }
    void Start();
    void Stop();

private:
    void Loop();
    static bool Watch(int epoll, int fd, std::uint32_t events, int op);

    struct Mailbox;

    DeferredAnswerFunction answer_;
    std::shared_ptr<Mailbox> mailbox_;
    WireServerOptions options_;
    UniqueFd listener_;
    UniqueFd wake_;
    UniqueFd epoll_;
    UniqueFd reserve_;  // a spare descriptor for turning clients away when none is left
    std::uint16_t port_ = 0;
    std::atomic<std::size_t> clientCount_{0};
    std::thread thread_;
};

}  // namespace vidmora::server
