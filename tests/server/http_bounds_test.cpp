// The HTTP side bounds what a client can make it hold: an endless header, a
// huge body and slow headers from other clients neither grow the server nor
// keep a normal client waiting. Runs the real vidmora-server and reads its
// memory from /proc; the header deadline is watched on a server in the test.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/unique_fd.h"
#include "tests/server/client_view.h"
#include "tests/server/test_library.h"
#include "tests/support/loopback.h"
#include "tests/support/poll_until.h"

extern char** environ;

namespace vidmora::server::test {
namespace {
using namespace std::chrono_literals;

// vidmora-server as a child process; its log is read until it names its
// HTTP address.
class ServerProcess {
public:
    explicit ServerProcess(const std::vector<std::string>& args) {
        int pipe_fds[2];
        if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return;
        UniqueFd read_end(pipe_fds[0]), write_end(pipe_fds[1]);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, write_end.get(), 2);
        std::vector<std::string> all = {VIDMORA_SERVER_BINARY};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        write_end.reset();
        log_ = ::fdopen(read_end.release(), "r");
        char line[1024];
        while (log_ && std::fgets(line, sizeof line, log_)) {
            std::string text = line;
            if (std::size_t at = text.find("HTTP on "); at != std::string::npos) {
                if (std::size_t link = text.find("server link on "); link != std::string::npos) {
                    const std::size_t colon = text.rfind(':', text.find(',', link));
                    linkPort_ = static_cast<std::uint16_t>(std::atoi(text.c_str() + colon + 1));
                }
                base_ = text.substr(at + 8);
                while (!base_.empty() && (base_.back() == '\n' || base_.back() == '\r')) base_.pop_back();
                break;
            }
        }
        // The rest of the log is drained so the server never blocks on it.
        drain_ = std::thread([f = log_] {
            char rest[1024];
            while (f && std::fgets(rest, sizeof rest, f)) {
            }
        });
    }
    ~ServerProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (drain_.joinable()) drain_.join();
        if (log_) std::fclose(log_);
    }
    const std::string& Base() const { return base_; }
    std::uint16_t LinkPort() const { return linkPort_; }
    std::uint16_t Port() const { return static_cast<std::uint16_t>(std::stoi(base_.substr(base_.rfind(':') + 1))); }
    // A line of /proc/<pid>/status in kB ("VmHWM", "VmRSS").
    long MemoryKb(const std::string& field) const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
        return -1;
    }

private:
    pid_t pid_ = -1;
    FILE* log_ = nullptr;
    std::thread drain_;
    std::string base_;
    std::uint16_t linkPort_ = 0;
};

// The media address a client is sent to for a file: the play answer's first
// address, then its redirect.
std::string MediaAddress(std::uint16_t link_port, const std::string& gcid) {
    const std::string answer = AskServer(link_port, gcid);
    const HttpResult redirect = HttpGet(answer.substr(0, answer.find('|')));
    EXPECT_EQ(redirect.status, 302) << answer;
    return redirect.Header("Location");
}

// Sends `head` and then `filler` again and again until the server closes
// the connection or `limit` bytes went; gives the bytes sent.
std::size_t Flood(std::uint16_t port, const std::string& head, const std::string& filler, std::size_t limit,
                  std::chrono::milliseconds pause = 0ms) {
    UniqueFd fd = vidmora::testing::ConnectToLoopback(port);
    if (!fd) return 0;
    // A server that neither reads nor closes must not hang the test.
    timeval patience{30, 0};
    setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
    std::size_t sent = 0;
    if (::send(fd.get(), head.data(), head.size(), MSG_NOSIGNAL) < 0) return 0;
    while (sent < limit) {
        ssize_t n = ::send(fd.get(), filler.data(), filler.size(), MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
        if (pause > 0ms) std::this_thread::sleep_for(pause);
    }
    return sent;
}

TEST(HttpBounds, AnEndlessHeaderAHugeBodyAndSlowHeadersLeaveOthersServedAndTheServerSmall) {
    TempLibrary library;
    const std::string clip_id = library.AddClip("films/Clip.mp4");
    ServerProcess server({"--library", library.Dir().string(), "--port", "0", "--http-port", "0", "--no-secret", "--no-dht",
                          "--tracker", "http://127.0.0.1:9/announce", "--peer-port", "0", "--cache",
                          (library.Dir() / ".cache").string()});
    ASSERT_FALSE(server.Base().empty()) << "the server did not start";
    const std::uint16_t port = server.Port();

    std::atomic<std::size_t> header_bytes{0}, body_bytes{0};
    std::thread endless_header([&] {
        header_bytes = Flood(port, "GET / HTTP/1.1\r\nHost: a\r\nX-Endless: ", std::string(64 * 1024, 'a'), 200u << 20);
    });
    std::thread huge_body([&] {
        body_bytes = Flood(port, "GET / HTTP/1.1\r\nHost: a\r\nContent-Length: 209715200\r\n\r\n",
                           std::string(1 << 20, 'b'), 200u << 20);
    });
    std::vector<std::thread> slow;
    for (int i = 0; i < 10; ++i)
        slow.emplace_back([&] { Flood(port, "GET / HTTP/1.1\r\n", "X", 30, 100ms); });

    const std::string media = MediaAddress(server.LinkPort(), clip_id);
    const auto started = std::chrono::steady_clock::now();
    HttpResult normal = HttpGet(media);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(normal.status, 200);
    EXPECT_EQ(normal.body.size(), std::filesystem::file_size(FixtureClip("clip-sound.mp4")));

    endless_header.join();
    huge_body.join();
    for (std::thread& t : slow) t.join();
    EXPECT_LT(header_bytes.load(), 200u << 20) << "the endless header was cut off";
    EXPECT_LT(body_bytes.load(), 200u << 20) << "the body was refused before it all came";
    const long peak = server.MemoryKb("VmHWM");
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 64 * 1024) << "peak resident memory in kB";
    std::printf("normal client served in %lld ms; server peak %ld kB, now %ld kB; endless header %zu bytes, "
                "body %zu bytes accepted before the close\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()), peak,
                server.MemoryKb("VmRSS"), header_bytes.load(), body_bytes.load());
    // The server still serves after all of it.
    EXPECT_EQ(HttpGet(server.Base() + "/tongji.html").status, 200);
}

// Connections that each send a header line now and then, as slowly as the
// idle time-out allows, never finishing their header block.
class TricklingClients {
public:
    TricklingClients(std::uint16_t port, int count) {
        for (int i = 0; i < count; ++i) {
            UniqueFd fd = vidmora::testing::ConnectToLoopback(port);
            if (!fd) continue;
            ::send(fd.get(), "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n", 33, MSG_NOSIGNAL);
            fds_.push_back(std::move(fd));
        }
        thread_ = std::thread([this] {
            while (!stop_) {
                for (UniqueFd& fd : fds_) ::send(fd.get(), "X-Slow: 1\r\n", 11, MSG_NOSIGNAL | MSG_DONTWAIT);
                std::this_thread::sleep_for(300ms);
            }
        });
    }
    ~TricklingClients() {
        stop_ = true;
        thread_.join();
    }
    std::size_t Opened() const { return fds_.size(); }
    // How many the server has closed (a read sees the end or an error).
    std::size_t ClosedByServer() const {
        std::size_t closed = 0;
        for (const UniqueFd& fd : fds_) {
            char byte;
            const ssize_t n = ::recv(fd.get(), &byte, 1, MSG_DONTWAIT | MSG_PEEK);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) ++closed;
        }
        return closed;
    }

private:
    std::vector<UniqueFd> fds_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(HttpBounds, ClientsTricklingHeadersNeitherLockOthersOutNorOutliveTheirDeadline) {
    TempLibrary library;
    const std::string clip_id = library.AddClip("films/Clip.mp4");
    ServerOptions options;
    options.library = library.Dir();
    options.linkPort = 0;
    options.httpPort = 0;
    options.httpLimits.headerSeconds = 2;
    CompanionServer server(options);
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;

    TricklingClients slow(server.HttpPort(), 128);
    ASSERT_EQ(slow.Opened(), 128u);
    std::this_thread::sleep_for(500ms);  // every one of them is in its header block
    const auto started = std::chrono::steady_clock::now();
    const HttpResult normal = HttpGet(server.HttpBase() + server.Signer().SignedPath("/media/" + clip_id));
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(normal.status, 200);
    EXPECT_EQ(normal.body.size(), std::filesystem::file_size(FixtureClip("clip-sound.mp4")));
    EXPECT_LT(took, 1s);
    EXPECT_EQ(slow.ClosedByServer(), 0u) << "closed before their deadline";
    // However busily they trickle, the deadline ends them.
    EXPECT_TRUE(vidmora::testing::PollUntil([&] { return slow.ClosedByServer() == 128u; }, 6s))
        << slow.ClosedByServer() << " of 128 closed";
    std::printf("with 128 clients trickling headers a normal request took %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
}

}  // namespace
}  // namespace vidmora::server::test
