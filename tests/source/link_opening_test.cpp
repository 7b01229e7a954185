// The client's opening of the server link against stand-in servers: a server
// that proves the user's secret gets the hello right after the opening, and
// every server that cannot prove it is refused with a notice of its own
// before the client has sent it anything of the link's own.
#include "source/link_opening.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <thread>

#include "platform/event_loop.h"
#include "protocol/link_opening.h"
#include "source/server_link.h"
#include "source/tcp_link_transport.h"
#include "tests/support/link_opening_peer.h"
#include "tests/support/loopback.h"
#include "text/encoding.h"

namespace vidmora {
namespace {

using namespace std::chrono_literals;

struct Attempt {
    bool connected = false;
    std::vector<Text> notices;
    std::string sentAfterOpening;  // what the client sent once the peer's part was done
    std::chrono::milliseconds took{};
};

// Connects a link to a peer that plays `server` on the accepted socket, and
// runs the UI loop until the connect's outcome is known.
Attempt ConnectTo(const std::function<void(int fd)>& server) {
    platform::EventLoop loop;
    testing::FakePeer peer;
    AppSeams seams;
    Attempt attempt;
    seams.showNotice = [&](const Text& t) { attempt.notices.push_back(t); };
    ServerLink link;
    link.port = peer.Port();
    link.reconnectDelays = {60s, 60s};  // one try only
    std::thread stand_in([&] {
        if (peer.Accept()) server(peer.ClientFd());
    });
    const auto start = std::chrono::steady_clock::now();
    ConnectServer(link, seams, ConnectTcpLink, nullptr);
    loop.RunUntil([&] { return !link.Connecting(); }, 15s);
    attempt.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    attempt.connected = link.Connected();
    stand_in.join();
    attempt.sentAfterOpening = peer.ReadAvailable(300ms);
    return attempt;
}

TEST(LinkOpening, AServerThatProvesTheUsersSecretGetsTheHelloRightAfter) {
    testing::PrivateConfigHome config;
    bool proved = false;
    const Attempt attempt = ConnectTo([&](int fd) { proved = testing::AnswerLinkOpening(fd, testing::UserLinkSecret()); });
    EXPECT_TRUE(proved);
    EXPECT_TRUE(attempt.connected);
    EXPECT_TRUE(attempt.notices.empty());
    EXPECT_EQ(attempt.sentAfterOpening, "vmhome");
    // The client made the secret, readable by the user alone.
    struct stat st {};
    ASSERT_EQ(::stat(wire::DefaultLinkSecretPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(LinkOpening, AServerThatCannotProveTheSecretIsRefusedWithItsOwnNotice) {
    testing::PrivateConfigHome config;
    wire::LinkSecret another{};
    another.fill(7);
    const struct Case {
        const char* what;
        std::function<void(int fd)> server;
    } cases[] = {
        {"a server of another user (another secret)", [&](int fd) { testing::AnswerLinkOpening(fd, another); }},
        {"a server that answers as a web server would",
         [](int fd) {
             const std::string reply = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
             [[maybe_unused]] ssize_t n = ::write(fd, reply.data(), reply.size());
             ::shutdown(fd, SHUT_WR);
         }},
        {"a server that sends its nonce, then goes",
         [](int fd) {
             const std::string nonce = wire::ServerNonceMessage(wire::RandomNonce());
             [[maybe_unused]] ssize_t n = ::write(fd, nonce.data(), nonce.size());
             ::shutdown(fd, SHUT_RDWR);
         }},
        {"a plain server that waits for the hello (says nothing)", [](int) {}},
    };
    for (const Case& c : cases) {
        const Attempt attempt = ConnectTo(c.server);
        EXPECT_FALSE(attempt.connected) << c.what;
        EXPECT_EQ(attempt.notices, std::vector<Text>{Gbk("服务器未能证明身份,已拒绝连接")}) << c.what;
        EXPECT_EQ(attempt.sentAfterOpening.find("vmhome"), std::string::npos) << c.what;
        EXPECT_LT(attempt.took, 8s) << c.what << ": the opening has a time limit";
    }
}

}  // namespace
}  // namespace vidmora
