// The listening side of the server link when the process has no descriptor
// left: waiting clients are turned away, the loop does not spin, and it serves
// again once descriptors are free.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include "base/unique_fd.h"
#include "protocol/wire_protocol.h"
#include "server/wire_server.h"
#include "tests/support/loopback.h"

namespace vidmora::server::test {
namespace {

using namespace std::chrono_literals;

std::chrono::milliseconds ProcessCpuTime() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::seconds(t.tv_sec) +
                                                                 std::chrono::nanoseconds(t.tv_nsec));
}

// Whether the server closed the connection (a read ends) within the time.
bool EndedByServer(int fd, std::chrono::milliseconds timeout) {
    if (!vidmora::testing::WaitReadable(fd, timeout)) return false;
    char byte;
    return ::read(fd, &byte, 1) <= 0;
}

// Takes every descriptor the process may still open, and gives them back
// (and the old limit) when it goes.
class DescriptorsExhausted {
public:
    DescriptorsExhausted() {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = 64;
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        for (;;) {
            UniqueFd filler(::open("/dev/null", O_RDONLY | O_CLOEXEC));
            if (!filler) break;
            fillers_.push_back(std::move(filler));
        }
    }
    ~DescriptorsExhausted() {
        fillers_.clear();
        ::setrlimit(RLIMIT_NOFILE, &saved_);
    }
    bool Exhausted() const { return ::open("/dev/null", O_RDONLY | O_CLOEXEC) < 0 && errno == EMFILE; }

private:
    rlimit saved_{};
    std::vector<UniqueFd> fillers_;
};

TEST(WireServerTest, OutOfDescriptorsTurnsClientsAwayWithoutSpinning) {
    WireServerOptions options;
    options.port = 0;
    options.messageGap = 0ms;
    WireServer server([](std::string_view request) { return "answer to " + std::string(request); }, options);
    std::string error;
    ASSERT_TRUE(server.Listen(&error)) << error;
    server.Start();

    // The clients' sockets exist before the descriptors run out; connecting
    // needs none of its own.
    std::vector<UniqueFd> clients;
    for (int i = 0; i < 3; ++i) clients.emplace_back(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    {
        DescriptorsExhausted exhausted;
        ASSERT_TRUE(exhausted.Exhausted());
        const auto cpu_before = ProcessCpuTime();
        for (auto& client : clients) ASSERT_TRUE(vidmora::testing::ConnectToLoopback(client.get(), server.Port()));
        for (auto& client : clients) EXPECT_TRUE(EndedByServer(client.get(), 2s));
        // A queued client that cannot be accepted must not keep the loop busy.
        std::this_thread::sleep_for(500ms);
        EXPECT_LT(ProcessCpuTime() - cpu_before, 150ms);
    }

    // With descriptors free again, a client is served as before.
    UniqueFd client = vidmora::testing::ConnectToLoopback(server.Port());
    ASSERT_TRUE(client);
    const std::string request = "vmhome";
    ASSERT_EQ(::write(client.get(), request.data(), request.size()), static_cast<ssize_t>(request.size()));
    ASSERT_TRUE(vidmora::testing::WaitReadable(client.get(), 3s));
    char buffer[256];
    const ssize_t n = ::read(client.get(), buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    EXPECT_EQ(wire::Descramble(std::string(buffer, static_cast<std::size_t>(n))), "answer to vmhome");
}

}  // namespace
}  // namespace vidmora::server::test
