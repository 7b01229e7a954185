// How long a server lives: one given --exit-when-idle ends after its idle
// time once no client is connected on the link and no HTTP connection is
// open, and not before; of two servers started at the same moment on the
// same ports one serves and the other ends quietly with its own exit code.
// Runs the real vidmora-server. The log file is kept small.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "server/log_file.h"
#include "tests/support/loopback.h"
#include "tests/support/poll_until.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace vidmora::server::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The server as a child with its standard handles on /dev/null; killed and
// reaped at the end when it still runs.
class Server {
public:
    explicit Server(std::vector<std::string> args) {
        args.insert(args.begin(), VIDMORA_SERVER_BINARY);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Server() {
        if (pid_ > 0 && !exit_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // The exit code once it has ended (-1 for a signal).
    std::optional<int> Exit() {
        if (!exit_ && pid_ > 0) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return exit_;
    }
    void Stop() {
        if (pid_ > 0 && !exit_) ::kill(pid_, SIGTERM);
        testing::PollUntil([&] { return Exit().has_value(); }, 10s);
    }

private:
    pid_t pid_ = -1;
    std::optional<int> exit_;
};

std::string Read(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct LifetimeFixture : ::testing::Test {
    testing::TempDir dir{"vidmora-lifetime"};
    std::uint16_t linkPort = testing::RefusingPort();
    std::uint16_t httpPort = testing::RefusingPort();

    std::vector<std::string> Args(const std::string& log) {
        return {"--library", dir.path(), "--port", std::to_string(linkPort), "--http-port", std::to_string(httpPort),
                "--no-streaming", "--log-file", dir.path() + "/" + log};
    }
    bool Serving(std::uint16_t port) { return static_cast<bool>(testing::ConnectToLoopback(port)); }
};

TEST_F(LifetimeFixture, AnIdleServerEndsAfterItsIdleTimeAndNotWhileALinkOrHttpConnectionIsOpen) {
    std::vector<std::string> args = Args("server.log");
    args.insert(args.end(), {"--exit-when-idle", "0.034"});
    Server server(args);
    ASSERT_TRUE(testing::PollUntil([&] { return Serving(linkPort); }, 10s));
    {
        UniqueFd client = testing::ConnectToLoopback(linkPort);
        ASSERT_TRUE(client);
        std::this_thread::sleep_for(3500ms);
        EXPECT_FALSE(server.Exit()) << "ended with a client on the link";
    }
    {
        // A player reading media holds an HTTP connection.
        UniqueFd reader = testing::ConnectToLoopback(httpPort);
        ASSERT_TRUE(reader);
        std::this_thread::sleep_for(3500ms);
        EXPECT_FALSE(server.Exit()) << "ended with an HTTP connection open";
    }
    const auto alone = std::chrono::steady_clock::now();
    ASSERT_TRUE(testing::PollUntil([&] { return server.Exit().has_value(); }, 10s));
    const auto idle = std::chrono::steady_clock::now() - alone;
    EXPECT_EQ(*server.Exit(), 0);
    EXPECT_GE(idle, 1500ms);  // the idle time counts from the last look that saw someone
    EXPECT_LE(idle, 5000ms);
    EXPECT_NE(Read(fs::path(dir.path()) / "server.log").find("idle"), std::string::npos);
}

TEST_F(LifetimeFixture, TwoServersStartedAtOnceEndWithOneThatServes) {
    for (int round = 0; round < 3; ++round) {
        std::optional<Server> first, second;
        // Started back to back: both race for the same ports.
        first.emplace(Args("first.log"));
        second.emplace(Args("second.log"));
        ASSERT_TRUE(testing::PollUntil([&] { return first->Exit() || second->Exit(); }, 10s));
        Server& loser = first->Exit() ? *first : *second;
        Server& winner = first->Exit() ? *second : *first;
        EXPECT_EQ(*loser.Exit(), 3);
        const std::string loserLog = Read(fs::path(dir.path()) / (&loser == &*first ? "first.log" : "second.log"));
        EXPECT_NE(loserLog.find("another server serves"), std::string::npos) << loserLog;
        EXPECT_TRUE(testing::PollUntil([&] { return Serving(linkPort); }, 10s));
        EXPECT_TRUE(Serving(httpPort));
        EXPECT_FALSE(winner.Exit());
        winner.Stop();
        EXPECT_EQ(winner.Exit(), 0);
    }
}

TEST(ServerLogFile, ALogPastItsCapMovesToDotOneAndStartsAgain) {
    testing::TempDir dir("vidmora-log");
    const fs::path file = fs::path(dir.path()) / "state" / "vidmora" / "server.log";
    auto log = LogFile::Open(file, 1000);
    ASSERT_TRUE(log);  // its folder was made
    for (int i = 0; i < 100; ++i) log->Write("line " + std::to_string(i) + std::string(40, '.'));
    fs::path older = file;
    older += ".1";
    ASSERT_TRUE(fs::exists(older));
    EXPECT_LE(fs::file_size(file), 1100u);
    EXPECT_LE(fs::file_size(older), 1100u);
    EXPECT_NE(Read(file).find("line 99"), std::string::npos);  // the newest lines stay in the file
}

}  // namespace
}  // namespace vidmora::server::test
