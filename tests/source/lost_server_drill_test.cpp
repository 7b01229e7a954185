// Fault drill: the server goes away while the client is linked to it, and
// comes back later on the same port. The client shows the connect notice,
// answers a play request made meanwhile with the notice too, and links
// again (hello first) once the server is back.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/unique_fd.h"
#include "platform/event_loop.h"
#include "source/server_link.h"
#include "source/tcp_link_transport.h"
#include "text/encoding.h"

namespace vidmora::drill_lost_server {
namespace {

using namespace std::chrono_literals;

// A listening socket on a loopback port (0: any free one).
UniqueFd ListenOn(std::uint16_t port) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    int one = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd.get(), 4) != 0)
        return {};
    return fd;
}

std::uint16_t PortOf(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// Takes the next connection, turning the UI loop meanwhile (the link's
// connect needs it).
UniqueFd AcceptWhileTurning(platform::EventLoop& loop, int listener) {
    UniqueFd accepted;
    loop.RunUntil(
        [&] {
            pollfd p{listener, POLLIN, 0};
            if (::poll(&p, 1, 0) == 1) accepted.reset(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
            return static_cast<bool>(accepted);
        },
        10s);
    return accepted;
}

std::string ReadExactly(int fd, std::size_t count) {
    std::string got;
    while (got.size() < count) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) != 1) break;
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, count - got.size()));
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

TEST(LostServerDrill, TheNoticeShowsAndTheLinkComesBackWithTheServer) {
    platform::EventLoop loop;
    AppSeams seams;
    std::vector<Text> notices;
    seams.showNotice = [&](const Text& t) { notices.push_back(t); };
    const Text notice = Gbk("尝试连接服务器出错,可能服务器在维护！");
    ServerLink link;
    link.reconnectDelays = {50ms, 200ms};

    UniqueFd server = ListenOn(0);
    ASSERT_TRUE(server);
    const std::uint16_t port = PortOf(server.get());
    link.port = port;
    ConnectServer(link, seams, ConnectPlainTcpLink, nullptr);
    UniqueFd connection = AcceptWhileTurning(loop, server.get());
    ASSERT_TRUE(connection);
    // The hello goes out once the UI thread has taken the connection.
    ASSERT_TRUE(loop.RunUntil([&] { return link.Connected(); }, 5s));
    ASSERT_EQ(ReadExactly(connection.get(), 6), "vmhome");

    // The server goes away.
    connection.reset();
    server.reset();
    ASSERT_TRUE(loop.RunUntil([&] { return !notices.empty(); }, 10s)) << "the loss went unnoticed";
    EXPECT_EQ(notices, std::vector<Text>{notice});
    EXPECT_FALSE(link.Connected());

    // A play request while the link waits for its next try gets the notice.
    ASSERT_TRUE(loop.RunUntil([&] { return link.WaitingToReconnect(); }, 10s));
    SendToServer(link, "vidmora:ABC");
    ASSERT_TRUE(loop.RunUntil([&] { return notices.size() == 2; }, 5s)) << "the play request met silence";
    EXPECT_EQ(notices.back(), notice);

    // Tries that fail while the server is away show nothing more.
    loop.RunUntil([] { return false; }, 500ms);
    EXPECT_EQ(notices.size(), 2u);

    // The server is back on its port: the link comes back with the hello.
    server = ListenOn(port);
    ASSERT_TRUE(server) << "the port was taken meanwhile";
    connection = AcceptWhileTurning(loop, server.get());
    ASSERT_TRUE(connection) << "the link did not come back";
    ASSERT_TRUE(loop.RunUntil([&] { return link.Connected(); }, 5s));
    EXPECT_EQ(ReadExactly(connection.get(), 6), "vmhome");
    SendToServer(link, "vidmora:DEF");
    EXPECT_EQ(ReadExactly(connection.get(), 11), "vidmora:DEF");
    EXPECT_EQ(notices.size(), 2u);
}

}  // namespace
}  // namespace vidmora::drill_lost_server
