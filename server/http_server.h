// A bounded HTTP server on libmicrohttpd: the ground the server's HTTP side
// stands on.
//
// What a client may make it hold is bounded before it is buffered: the
// request line and header block live in a per-connection memory pool
// (`connectionMemory`; a longer header block is answered 431 and the
// connection closed), a request that carries a body is answered 413 without
// reading it, the number of connections is capped, a connection that has not
// sent a whole header block `headerSeconds` after it opened (or after its
// last reply) is closed however busily it trickles, and one idle for
// `idleSeconds` is closed. Each connection has a thread of its own, so a
// reply that waits for its bytes (a streamed file whose pieces are still
// arriving) holds up no other client. What waits for a slow reader is
// bounded as well: a body is read in blocks of 64 KB as the socket takes
// them, never queued whole. Every answer says
// `X-Content-Type-Options: nosniff`.
//
// Thread contract: Listen, Start and Stop are called from one controlling
// thread. The handler and every body reader run on the connections' threads,
// several at once; they must be safe to call concurrently. Stop closes the
// listening socket, ends every connection and waits for their threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/unique_fd.h"

struct MHD_Daemon;

namespace vidmora::server {

struct HttpRequest {
    std::string method;
    std::string path;  // percent-decoded by the server library, without the query
    std::map<std::string, std::string> query;  // decoded values
    std::map<std::string, std::string> headers;  // names in lower case
    int socket = -1;   // the client's connection, for noticing that it went away

    std::string Query(const std::string& name) const;
    std::string Header(const std::string& lower_name) const;
    // True once the client has closed its side or the connection broke.
    bool ClientGone() const;
};

// Gives up to `max` bytes of the body at `offset` into `buffer`; 0 or less
// ends the reply early (the client sees a short body and a closed
// connection). May block: it runs on the connection's own thread.
using BodyReader = std::function<long long(std::uint64_t offset, char* buffer, std::size_t max)>;

struct HttpReply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // A body of `size` bytes read through `reader` instead of `body`.
    std::optional<std::uint64_t> size;
    BodyReader reader;

    static HttpReply Status(int status) {
        HttpReply reply;
        reply.status = status;
        return reply;
    }
    static HttpReply Redirect(const std::string& location) {
        HttpReply reply;
        reply.status = 302;
        reply.headers.emplace_back("Location", location);
        return reply;
    }
    void Header(std::string name, std::string value) { headers.emplace_back(std::move(name), std::move(value)); }
};

struct HttpLimits {
    // Enough that clients trickling headers until their deadline leave room
    // for everyone else (the open-file limit is raised to match).
    unsigned connections = 512;
    std::size_t connectionMemory = 32 * 1024;  // request line, headers and reply headers
    unsigned headerSeconds = 10;
    unsigned idleSeconds = 60;
    std::size_t threadStack = 256 * 1024;
};

class HttpServer {
public:
    using Handler = std::function<HttpReply(const HttpRequest&)>;
    using LogFunction = std::function<void(const std::string&)>;

    HttpServer(Handler handler, HttpLimits limits, LogFunction log);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and listens; port 0 picks a free one.
    bool Listen(const std::string& address, std::uint16_t port, std::string* error);
    std::uint16_t Port() const { return port_; }
    bool Start(std::string* error = nullptr);
    void Stop();
    // How many connections are open now (any thread).
    unsigned OpenConnections() const;

private:
    struct Callbacks;
    class HeaderDeadlines;

    Handler handler_;
    HttpLimits limits_;
    LogFunction log_;
    UniqueFd listener_;
    std::uint16_t port_ = 0;
    std::unique_ptr<HeaderDeadlines> deadlines_;
    MHD_Daemon* daemon_ = nullptr;
    std::atomic<int> open_{0};
};

}  // namespace vidmora::server
