// Fault drills for the server link's listening side: a server at its
// descriptor limit, idle connections, and more clients than it serves.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "base/unique_fd.h"
#include "protocol/wire_protocol.h"
#include "server/wire_server.h"
#include "tests/support/loopback.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace vidmora::server::drill_wire_limits {
namespace {

using namespace std::chrono_literals;

// Whether the server ended the connection (a read ends) within the time.
bool EndedByServer(int fd, std::chrono::milliseconds timeout) {
    if (!vidmora::testing::WaitReadable(fd, timeout)) return false;
    char byte;
    return ::read(fd, &byte, 1) <= 0;
}

bool Answers(int fd, const std::string& request) {
    if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) return false;
    if (!vidmora::testing::WaitReadable(fd, 5s)) return false;
    char buffer[256];
    return ::read(fd, buffer, sizeof buffer) > 0;
}

WireServerOptions Options() {
    WireServerOptions options;
    options.port = 0;
    options.messageGap = 0ms;
    return options;
}

std::string Echo(std::string_view request) { return "answer to " + std::string(request); }

TEST(WireLimitsDrill, AnIdleConnectionIsClosedAndATalkingOneIsNot) {
    WireServerOptions options = Options();
    options.idleTimeout = 400ms;
    WireServer server(Echo, options);
    std::string error;
    ASSERT_TRUE(server.Listen(&error)) << error;
    server.Start();

    UniqueFd silent = vidmora::testing::ConnectToLoopback(server.Port());
    UniqueFd talking = vidmora::testing::ConnectToLoopback(server.Port());
    ASSERT_TRUE(silent && talking);
    // The talking client asks every 100 ms, well within the idle time.
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(Answers(talking.get(), "vmhome")) << "request " << i;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(EndedByServer(silent.get(), 10s));
    EXPECT_TRUE(Answers(talking.get(), "vmhome"));
}

TEST(WireLimitsDrill, ClientsPastTheCapAreTurnedAwayAtOnce) {
    WireServerOptions options = Options();
    options.maxClients = 2;
    WireServer server(Echo, options);
    std::string error;
    ASSERT_TRUE(server.Listen(&error)) << error;
    server.Start();

    UniqueFd first = vidmora::testing::ConnectToLoopback(server.Port());
    UniqueFd second = vidmora::testing::ConnectToLoopback(server.Port());
    ASSERT_TRUE(Answers(first.get(), "vmhome"));
    ASSERT_TRUE(Answers(second.get(), "vmhome"));
    UniqueFd third = vidmora::testing::ConnectToLoopback(server.Port());
    EXPECT_TRUE(EndedByServer(third.get(), 10s));
    // When one goes, a place is free again.
    first.reset();
    std::this_thread::sleep_for(200ms);
    UniqueFd fourth = vidmora::testing::ConnectToLoopback(server.Port());
    EXPECT_TRUE(Answers(fourth.get(), "vmhome"));
    EXPECT_TRUE(Answers(second.get(), "vmhome"));
}

// The real server under a descriptor limit of 32, its link full of clients
// that hold their connections and more knocking all the time: it must sleep,
// not spin. The CPU time is read from /proc over a window of two seconds;
// the bound asserted is generous (the machine may be loaded), the figure is
// printed.
class ServerProcess {
public:
    explicit ServerProcess(const std::string& library) {
        int err[2];
        if (::pipe2(err, O_CLOEXEC) != 0) return;
        UniqueFd read(err[0]), write(err[1]);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, write.get(), 2);
        const std::string server = VIDMORA_SERVER_BINARY;
        // The plain link: the held clients below open their connections
        // with a hello, as the bare protocol does.
        std::vector<std::string> args{"prlimit", "--nofile=32:32", server, "--library", library,
                                      "--port", "0", "--http-port", "0", "--no-secret"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawnp(&pid_, "prlimit", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        write.reset();
        // "server link on 127.0.0.1:PORT, HTTP on …" tells the port.
        std::string log;
        const std::regex line(R"(server link on [^ ]*:(\d+),)");
        char buffer[512];
        while (pid_ > 0 && vidmora::testing::WaitReadable(read.get(), 20s)) {
            const ssize_t n = ::read(read.get(), buffer, sizeof buffer);
            if (n <= 0) break;
            log.append(buffer, static_cast<std::size_t>(n));
            std::smatch m;
            if (std::regex_search(log, m, line)) {
                port_ = static_cast<std::uint16_t>(std::stoi(m[1]));
                break;
            }
        }
        log_ = std::move(read);  // kept open: the server must not meet a closed standard error
    }
    ~ServerProcess() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    std::uint16_t Port() const { return port_; }
    // User and system time, in seconds.
    double CpuSeconds() const {
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        const auto paren = text.rfind(')');
        if (paren == std::string::npos) return -1;
        std::istringstream fields(text.substr(paren + 2));
        std::string field;
        long long utime = 0, stime = 0;
        for (int i = 3; fields >> field; ++i) {
            if (i == 14) utime = std::stoll(field);
            if (i == 15) {
                stime = std::stoll(field);
                break;
            }
        }
        return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    }

private:
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
    UniqueFd log_;
};

TEST(WireLimitsDrill, AServerAtItsDescriptorLimitSleeps) {
    testing::TempDir library("vidmora-fd-drill");
    ASSERT_FALSE(library.path().empty());
    std::filesystem::copy_file(VIDMORA_SOURCE_DIR "/tests/fixtures/clip-sound.mp4", library.path() + "/a.mp4");
    ServerProcess server(library.path());
    ASSERT_NE(server.Port(), 0) << "the server did not start";

    // Clients until the server has no descriptor left and turns one away.
    std::vector<UniqueFd> held;
    bool turnedAway = false;
    for (int i = 0; i < 64 && !turnedAway; ++i) {
        UniqueFd client = vidmora::testing::ConnectToLoopback(server.Port());
        ASSERT_TRUE(client);
        // A held client says its hello: a silent one would be closed after
        // a few seconds and give its descriptor back.
        turnedAway = !Answers(client.get(), "vmhome");
        if (!turnedAway) held.push_back(std::move(client));
    }
    ASSERT_TRUE(turnedAway) << "the descriptor limit was never reached";

    const double before = server.CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    std::vector<UniqueFd> knocking;
    while (std::chrono::steady_clock::now() - start < 2s) {
        knocking.push_back(vidmora::testing::ConnectToLoopback(server.Port()));
        std::this_thread::sleep_for(50ms);
    }
    const double window = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double share = (server.CpuSeconds() - before) / window;
    std::cout << "server CPU at its descriptor limit: " << share * 100 << " % over " << window << " s, "
              << held.size() << " clients held, " << knocking.size() << " knocking\n";
    EXPECT_LT(share, 0.25);
}

}  // namespace
}  // namespace vidmora::server::drill_wire_limits
