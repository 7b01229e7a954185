// HTTP servers on loopback for request tests: a real one (cpp-httplib) and a
// scripted one that answers with exact bytes. Both pick a free port and run
// on their own thread until destroyed.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/loopback.h"

namespace vidmora::testing {

class LoopbackHttpServer {
public:
    LoopbackHttpServer();
    ~LoopbackHttpServer();

    // Register handlers before Start().
    httplib::Server& server() { return server_; }
    void Start();
    int port() const { return port_; }
    std::string Url(const std::string& path) const;

private:
    httplib::Server server_;
    int port_ = -1;
    std::thread thread_;
};

// What the scripted server does with one request.
struct ScriptedReply {
    std::string bytes;       // written as they stand
    bool hold_open = false;  // keep the connection open until the client closes it
};

// A plain "200 OK" with `body` and its length.
inline ScriptedReply OkReply(const std::string& body) {
    return {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body};
}

class ScriptedHttpServer {
public:
    using Script = std::function<ScriptedReply(const std::string& request)>;
    explicit ScriptedHttpServer(Script script);
    ~ScriptedHttpServer();

    int port() const { return listener_.port(); }
    std::string Url(const std::string& path) const;
    // Every request received so far: head and body, byte for byte (what
    // arrived, when the client closed before finishing one).
    std::vector<std::string> Requests() const;
    // Requests() once `count` have arrived, or after five seconds.
    std::vector<std::string> WaitForRequests(std::size_t count) const;

private:
    void Run();
    void Serve(int connection);

    Script script_;
    LoopbackListener listener_;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// Runs `work` and gives how long it took.
std::chrono::milliseconds TimeOf(const std::function<void()>& work);

}  // namespace vidmora::testing
