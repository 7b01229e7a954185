// The server link holds against strangers: a web page that makes a browser
// send HTTP to the link's port, a client that does not know the user's
// secret, a client that never speaks, and one that never reads its answers.
// With the secret (the server's default) and without it (--no-secret), the
// browser's requests are closed unanswered and start nothing.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "protocol/link_opening.h"
#include "protocol/wire_protocol.h"
#include "server/companion_server.h"
#include "server/wire_server.h"
#include "tests/server/client_view.h"
#include "tests/server/test_library.h"
#include "tests/server/test_swarm.h"
#include "tests/support/poll_until.h"
#include "tests/support/temp_dir.h"

namespace vidmora::server::test {
namespace {

using namespace std::chrono_literals;

wire::LinkSecret SecretOf(unsigned char fill) {
    wire::LinkSecret secret{};
    secret.fill(fill);
    return secret;
}

// The three requests a web page can make a browser send to 127.0.0.1:7209
// without any help from the user: a fetch() POST, a script-free text/plain
// form, and an image's GET.
std::vector<std::pair<const char*, std::string>> BrowserRequests(const std::string& hash) {
    const std::string body = "vidmora:" + hash;
    return {
        {"fetch() POST",
         "POST / HTTP/1.1\r\nHost: 127.0.0.1:7209\r\nContent-Type: text/plain;charset=UTF-8\r\n"
         "Origin: http://page.example\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body},
        // A form field named "vidmora:<hash>vmhome" with an empty value: the
        // browser sends "name=value" and a line end.
        {"text/plain form POST",
         "POST / HTTP/1.1\r\nHost: 127.0.0.1:7209\r\nContent-Type: text/plain\r\n"
         "Origin: null\r\nContent-Length: " + std::to_string(body.size() + 9) + "\r\n\r\n" + body + "vmhome=\r\n"},
        {"image GET", "GET /vidmora:" + hash + "vmhome HTTP/1.1\r\nHost: 127.0.0.1:7209\r\nAccept: image/*\r\n\r\n"},
    };
}

// A wire server that counts the requests that reached its answer function.
struct CountingServer {
    explicit CountingServer(std::optional<wire::LinkSecret> secret, WireServerOptions options = {}) {
        options.port = 0;
        options.messageGap = 0ms;
        options.secret = secret;
        options.openingTimeout = 400ms;
        server = std::make_unique<WireServer>(
            [this](std::string_view request) {
                ++answered;
                return answer.empty() ? "answer to " + std::string(request) : answer;
            },
            options);
        std::string error;
        EXPECT_TRUE(server->Listen(&error)) << error;
        server->Start();
    }
    std::uint16_t Port() const { return server->Port(); }
    std::string answer;  // set before the first request
    std::atomic<int> answered{0};
    std::unique_ptr<WireServer> server;
};

TEST(LinkGuard, AClientThatProvesTheSecretIsServedAndTheServerProvesItBack) {
    const wire::LinkSecret secret = SecretOf(3);
    CountingServer server(secret);
    RawClient client(server.Port());
    ASSERT_TRUE(client.Open(secret)) << "the server proved the secret back";
    client.Send("vmhome");
    EXPECT_EQ(client.ReadAnswer(), "answer to vmhome");
    // Long past the opening's time, the link stays.
    std::this_thread::sleep_for(600ms);
    client.Send("vidmora:ABC");
    EXPECT_EQ(client.ReadAnswer(), "answer to vidmora:ABC");

    // A client that finds the other secret in the server's proof refuses it.
    RawClient other(server.Port());
    EXPECT_FALSE(other.Open(SecretOf(4)));
    EXPECT_EQ(server.answered, 2);
}

TEST(LinkGuard, ClientsWithoutTheSecretAreClosedUnanswered) {
    const wire::LinkSecret secret = SecretOf(3);
    const std::string hash = "0123456789ABCDEF0123456789ABCDEF01234567";
    // The nonce the server sends first; anything else it sends is an answer.
    auto opening = [&](const wire::LinkSecret& s, std::string_view nonce) {
        const std::optional<wire::Nonce> n = wire::ReadServerNonceMessage(nonce);
        return n ? wire::ClientOpeningMessage(s, *n, wire::RandomNonce()) : std::string("no nonce");
    };
    struct Case {
        const char* what;
        std::function<std::string(std::string_view nonce)> sends;
    };
    std::vector<Case> cases = {
        {"the plain hello", [](std::string_view) { return "vmhome"; }},
        {"a hash request", [&](std::string_view) { return "vidmora:" + hash; }},
        {"an opening with another secret", [&](std::string_view nonce) { return opening(SecretOf(9), nonce) + "vmhome"; }},
        {"an opening made for another connection's nonce",
         [&](std::string_view) { return opening(secret, wire::ServerNonceMessage(wire::RandomNonce())) + "vmhome"; }},
        {"half an opening, then silence", [&](std::string_view nonce) { return opening(secret, nonce).substr(0, 60); }},
        {"silence", [](std::string_view) { return ""; }},
    };
    for (const auto& [what, request] : BrowserRequests(hash))
        cases.push_back({what, [request = request](std::string_view) { return request; }});

    CountingServer server(secret);
    for (const Case& c : cases) {
        RawClient client(server.Port());
        const std::string nonce = client.ReadArrival().value_or("");
        ASSERT_EQ(nonce.size(), wire::kServerNonceMessageSize) << c.what;
        const auto start = std::chrono::steady_clock::now();
        client.Send(c.sends(nonce));
        const std::optional<std::string> rest = client.ReadUntilClosed(3s);
        ASSERT_TRUE(rest) << c.what << ": still open";
        EXPECT_EQ(*rest, "") << c.what << ": answered";
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << c.what;
    }
    EXPECT_EQ(server.answered, 0);
}

TEST(LinkGuard, WithoutTheSecretThePlainLinkAnswersButNotBrowsersNorTheSilent) {
    CountingServer server(std::nullopt);
    EXPECT_EQ(AskServer(server.Port(), "vmhome"), "answer to vmhome");
    const int answered = server.answered;
    for (const auto& [what, request] : BrowserRequests("0123456789ABCDEF0123456789ABCDEF01234567")) {
        RawClient client(server.Port());
        client.Send(request);
        EXPECT_EQ(client.ReadUntilClosed(3s), std::optional<std::string>("")) << what;
    }
    RawClient silent(server.Port());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(silent.ReadUntilClosed(3s), std::optional<std::string>("")) << "a silent connection is closed";
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms) << "not before its time";
    EXPECT_EQ(server.answered, answered);
}

TEST(LinkGuard, AReaderThatDoesNotReadIsDroppedBeforeItsAnswersPileUp) {
    WireServerOptions options;
    options.outboxByteLimit = 1 << 20;
    CountingServer server(std::nullopt, options);
    server.answer = std::string(256 * 1024, 'x');
    RawClient reader(server.Port());
    reader.Send("vmhome");
    ASSERT_TRUE(reader.ReadArrival());  // the link works
    // Twenty answers of 256 KiB (5 MiB) for one that never reads: it goes
    // once more than 1 MiB waits, long before the count limit (32).
    RawClient stuck(server.Port());
    std::string requests;
    for (int i = 0; i < 20; ++i) requests += "vmhome";
    stuck.Send(requests);
    EXPECT_TRUE(vidmora::testing::PollUntil([&] { return server.answered >= 20; }, 5s));
    std::this_thread::sleep_for(200ms);
    // What the socket buffers took is readable; then the link ends.
    std::size_t got = 0;
    for (;;) {
        std::optional<std::string> arrival = stuck.ReadArrival(2s);
        if (!arrival) break;
        got += arrival->size();
    }
    EXPECT_LT(got, 20u * 256 * 1024) << "every answer was kept for it";
    EXPECT_TRUE(stuck.ClosedByServer(1s));
    // The reader that reads is still served.
    reader.Send("vmhome");
    EXPECT_TRUE(reader.ReadArrival());
}

// The whole server, streaming from a swarm: a browser's request to the
// link's port must not make it announce anything to the swarm's tracker.
// A proper request for another hash does announce, so the tracker would see
// the browser's if it came.
TEST(LinkGuard, BrowserRequestsMakeTheServerAnnounceNothing) {
    for (const bool withSecret : {true, false}) {
        SCOPED_TRACE(withSecret ? "with the secret" : "--no-secret");
        Tracker tracker;
        TempLibrary library;
        vidmora::testing::TempDir cache("vidmora-guard-cache");
        ServerOptions options;
        options.library = library.Dir();
        options.linkPort = 0;
        options.httpPort = 0;
        options.messageGap = 0ms;
        if (withSecret) options.linkSecret = SecretOf(5);
        TorrentStreamOptions streams;
        streams.cache = cache.path();
        streams.trackers = {tracker.AnnounceUrl()};
        streams.dht = false;
        streams.peerInterfaces = "127.0.0.1:0";
        streams.metadataTimeout = 3s;
        options.streams = streams;
        CompanionServer server(options);
        std::string error;
        ASSERT_TRUE(server.Start(&error)) << error;

        for (const auto& [what, request] : BrowserRequests("A1B2C3D4E5F60718293A4B5C6D7E8F9012345678")) {
            RawClient browser(server.LinkPort());
            browser.Send(request);
            EXPECT_TRUE(browser.ReadUntilClosed(3s)) << what << ": the link stays open";
        }
        std::this_thread::sleep_for(2s);  // an announce comes well within this
        EXPECT_EQ(tracker.Announces(), 0) << "a browser's request reached the torrent session";

        RawClient client(server.LinkPort());
        if (withSecret) ASSERT_TRUE(client.Open(SecretOf(5)));
        client.Send("vidmora:F1E2D3C4B5A6978877665544332211FFEEDDCCBB");
        EXPECT_TRUE(vidmora::testing::PollUntil([&] { return tracker.Announces() > 0; }, 10s))
            << "the tracker does not see announces at all: the check above proves nothing";
    }
}

}  // namespace
}  // namespace vidmora::server::test

namespace vidmora::server::test {
namespace {

// What vidmora-server says to its options about the secret, by exit code
// and message (it stops before binding a port when it refuses).
TEST(LinkGuardOptions, ThePlainLinkOnlyOnLoopbackAndNoSecretOthersCouldRead) {
    vidmora::testing::TempDir folder("vidmora-secret-options");
    const std::string dir = folder.path();
    std::filesystem::create_directory(dir + "/lib");
    {
        std::ofstream(dir + "/open-secret") << std::string(64, 'a') << "\n";
    }
    std::filesystem::permissions(dir + "/open-secret", std::filesystem::perms(0644));
    struct Case {
        const char* what;
        std::string options;
        int exitCode;
        const char* says;
    } cases[] = {
        {"--no-secret on every address", "--no-secret --address 0.0.0.0", 2, "only allowed with a loopback"},
        {"--no-secret on a LAN address", "--no-secret --address 192.168.1.10", 2, "only allowed with a loopback"},
        {"--no-secret with a secret file", "--no-secret --secret-file " + dir + "/open-secret", 2, "contradict"},
        {"a secret file others may read", "--secret-file " + dir + "/open-secret", 1, "mode 0600"},
        {"a secret file that is not there", "--secret-file " + dir + "/missing", 1, "cannot be read"},
    };
    for (const Case& c : cases) {
        const std::string command = "XDG_CONFIG_HOME='" + dir + "/config' timeout 10 '" VIDMORA_SERVER_BINARY
                                    "' --library '" + dir + "/lib' --port 0 --http-port 0 --no-streaming " +
                                    c.options + " > '" + dir + "/out' 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exitCode) << c.what << ": status " << status;
        std::ifstream out(dir + "/out");
        const std::string said((std::istreambuf_iterator<char>(out)), {});
        EXPECT_NE(said.find(c.says), std::string::npos) << c.what << ": " << said;
    }
}

}  // namespace
}  // namespace vidmora::server::test
