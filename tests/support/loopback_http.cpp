#include "tests/support/loopback_http.h"

#include <sys/socket.h>

#include <cstdlib>
#include <stdexcept>

#include "tests/support/poll_until.h"

namespace vidmora::testing {

LoopbackHttpServer::LoopbackHttpServer() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("httplib bind");
}

void LoopbackHttpServer::Start() {
    // Bound and listening already: connections wait in the backlog until the
    // loop below takes them, so the server is usable as soon as this returns.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() acts only once the loop runs; a server destroyed right after
    // Start would otherwise wait in accept for ever.
    PollUntil([this] { return server_.is_running(); }, std::chrono::seconds(2));
}

LoopbackHttpServer::~LoopbackHttpServer() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
}

std::string LoopbackHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

ScriptedHttpServer::ScriptedHttpServer(Script script) : script_(std::move(script)) {
    thread_ = std::thread([this] { Run(); });
}

ScriptedHttpServer::~ScriptedHttpServer() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
}

std::string ScriptedHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(listener_.port()) + path;
}

std::vector<std::string> ScriptedHttpServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::string> ScriptedHttpServer::WaitForRequests(std::size_t count) const {
    PollUntil([&] { return Requests().size() >= count; }, std::chrono::seconds(5));
    return Requests();
}

void ScriptedHttpServer::Run() {
    while (!stopping_) {
        UniqueFd connection = listener_.Accept(std::chrono::milliseconds(50));
        if (connection) Serve(connection.get());
    }
}

void ScriptedHttpServer::Serve(int connection) {
    // Read the head, then as much body as Content-Length announces.
    std::string request;
    std::size_t wanted = std::string::npos;
    char buffer[4096];
    while (!stopping_ && request.size() < wanted) {
        if (!WaitReadable(connection, std::chrono::milliseconds(50))) continue;
        ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) {
            // The client gave up before a whole request: keep what it sent.
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            return;
        }
        request.append(buffer, got);
        auto head_end = request.find("\r\n\r\n");
        if (wanted == std::string::npos && head_end != std::string::npos) {
            std::size_t length = 0;
            auto at = request.find("Content-Length:");
            if (at != std::string::npos && at < head_end) length = std::strtoul(request.c_str() + at + 15, nullptr, 10);
            wanted = head_end + 4 + length;
        }
    }
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }
    ScriptedReply reply = script_(request);
    for (std::size_t sent = 0; sent < reply.bytes.size();) {
        ssize_t n = ::send(connection, reply.bytes.data() + sent, reply.bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += n;
    }
    if (!reply.hold_open) return;
    // Held open: only the client's close (or the end of the test) ends it.
    while (!stopping_) {
        if (!WaitReadable(connection, std::chrono::milliseconds(50))) continue;
        if (::recv(connection, buffer, sizeof buffer, 0) <= 0) return;
    }
}

std::chrono::milliseconds TimeOf(const std::function<void()>& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

}  // namespace vidmora::testing
