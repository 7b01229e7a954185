#include "app/single_instance.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace vidmora::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Runs a second start's hand-over on a thread of its own while the loop
// runs; answers what HandToRunningCopy answered.
bool HandOverWhileLooping(platform::EventLoop& loop, const std::string& link, const std::string& path) {
    std::atomic<int> handed{-1};
    std::thread second([&] {
        handed = HandToRunningCopy(link, path) ? 1 : 0;
        loop.Post([] {});
    });
    const bool returned = loop.RunUntil([&] { return handed >= 0; }, 30s);
    second.join();
    EXPECT_TRUE(returned);
    return handed == 1;
}

// Sets (or, given nothing, removes) an environment variable for a scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* before = std::getenv(name)) before_ = before;
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedVariable() {
        if (before_) {
            setenv(name_, before_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> before_;
};

TEST(SingleInstance, ASecondStartHandsItsLinkToTheRunningCopy) {
    testing::TempDir temp;
    const std::string folder = temp.path() + "/vidmora";
    ASSERT_TRUE(MakePrivateFolder(folder));
    const std::string path = folder + "/client.socket";
    platform::EventLoop loop;
    EXPECT_FALSE(HandToRunningCopy("magnet:?xt=nobody-listens", path));

    std::vector<std::string> links;
    auto first = SingleInstance::Claim(loop, [&](const std::string& link) { links.push_back(link); }, path);
    ASSERT_TRUE(first);
    // A second claim finds the running copy by connecting to it, as a second
    // start with no link does: that copy is asked to show itself.
    EXPECT_FALSE(SingleInstance::Claim(loop, [](const std::string&) {}, path));
    loop.RunUntil([&] { return !links.empty(); }, 5s);
    EXPECT_EQ(links, std::vector<std::string>{""});
    links.clear();

    const std::string magnet = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=a b";
    const std::string torrent = "/home/me/Downloads/第1集 'x'.torrent";
    for (const std::string& link : {magnet, torrent, std::string()}) EXPECT_TRUE(HandOverWhileLooping(loop, link, path));
    EXPECT_EQ(links, (std::vector<std::string>{magnet, torrent, ""}));

    first.reset();  // the copy ends: the next start runs on its own, and the folder is gone
    EXPECT_FALSE(HandToRunningCopy(magnet, path));
    EXPECT_FALSE(fs::exists(folder));
    // Nobody hands over without a private folder.
    EXPECT_FALSE(HandToRunningCopy(magnet, ""));
    EXPECT_FALSE(SingleInstance::Claim(loop, [](const std::string&) {}, ""));
}

// A copy that crashed leaves its socket file: the next copy takes its place.
TEST(SingleInstance, ASocketLeftByACrashedCopyIsReplaced) {
    testing::TempDir temp;
    const std::string path = temp.path() + "/client.socket";
    platform::EventLoop loop;
    {
        auto crashed = SingleInstance::Claim(loop, [](const std::string&) {}, path);
        ASSERT_TRUE(crashed);
        fs::rename(path, path + ".kept");  // so that its end does not remove it
    }
    fs::rename(path + ".kept", path);
    std::vector<std::string> links;
    auto next = SingleInstance::Claim(loop, [&](const std::string& link) { links.push_back(link); }, path);
    ASSERT_TRUE(next);
    EXPECT_TRUE(HandOverWhileLooping(loop, "ed2k://|file|a|1|0123456789ABCDEF0123456789ABCDEF|/", path));
    EXPECT_EQ(links.size(), 1u);
}

// Only a real folder of this user that no group or other user can enter;
// the socket's folder comes from $XDG_RUNTIME_DIR, else $TMPDIR with the uid.
TEST(SingleInstance, OnlyAPrivateFolderOfThisUserIsUsed) {
    testing::TempDir temp;
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        bool used;
    };
    const Case cases[] = {
        {"missing: made 0700", [](const std::string&) {}, true},
        {"0700 already", [](const std::string& f) { mkdir(f.c_str(), 0700); }, true},
        {"open to others", [](const std::string& f) { mkdir(f.c_str(), 0700), chmod(f.c_str(), 0705); }, false},
        {"open to the group", [](const std::string& f) { mkdir(f.c_str(), 0700), chmod(f.c_str(), 0770); }, false},
        {"a link to a private folder",
         [&](const std::string& f) {
             mkdir((temp.path() + "/elsewhere").c_str(), 0700);
             symlink((temp.path() + "/elsewhere").c_str(), f.c_str());
         },
         false},
        {"a file", [](const std::string& f) { std::ofstream(f) << "x"; }, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = temp.path() + "/f" + std::to_string(n++);
        c.make(folder);
        EXPECT_EQ(MakePrivateFolder(folder), c.used);
        struct stat info{};
        if (c.used) {
            ASSERT_EQ(lstat(folder.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0700u);
        }
    }

    {
        ScopedVariable runtime("XDG_RUNTIME_DIR", temp.path().c_str());
        EXPECT_EQ(SingleInstanceSocketPath(), temp.path() + "/vidmora/client.socket");
    }
    ScopedVariable runtime("XDG_RUNTIME_DIR", nullptr);
    ScopedVariable tmp("TMPDIR", temp.path().c_str());
    const std::string fallback = temp.path() + "/vidmora-" + std::to_string(geteuid());
    EXPECT_EQ(SingleInstanceSocketPath(), fallback + "/client.socket");
    chmod(fallback.c_str(), 0755);  // as if another hand had opened it
    EXPECT_EQ(SingleInstanceSocketPath(), "");
}

// Another user's process (uid 65534 through setpriv) at the hand-over
// socket: "ready" once it listens, then "got <bytes>" for each link it is
// given, on the pipe this object reads.
class Squatter {
public:
    explicit Squatter(const std::vector<std::string>& arguments) {
        int pipe_fds[2];
        if (pipe(pipe_fds) != 0) return;
        std::vector<std::string> argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                         VIDMORA_BINARY_DIR "/tests/updater/instance_squatter"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
        if (posix_spawnp(&pid_, "setpriv", &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(pipe_fds[1]);
        out_ = pipe_fds[0];
    }
    ~Squatter() {
        Stop();
        if (out_ >= 0) close(out_);
    }
    // Everything it printed until `text` (or until it ended).
    bool WaitFor(const std::string& text) {
        while (output_.find(text) == std::string::npos) {
            char buffer[512];
            const ssize_t n = read(out_, buffer, sizeof buffer);
            if (n <= 0) return false;
            output_.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }
    // Ends it and answers all it printed.
    const std::string& Stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            WaitFor("\x01never");
        }
        return output_;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
};

bool MayRunAsAnotherUser() {
    return geteuid() == 0 && std::system("setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null") == 0;
}

// A folder every user may write to, as /tmp is (the test's own folder is
// opened for passing through).
std::string SharedFolder(const testing::TempDir& temp) {
    chmod(temp.path().c_str(), 0711);
    const std::string shared = temp.path() + "/shared";
    mkdir(shared.c_str(), 0777);
    chmod(shared.c_str(), 01777);
    return shared;
}

// Another user's squatter gets nothing: not by making the fallback folder
// first, not by listening where a second start connects; and the running
// copy takes nothing from it.
TEST(SingleInstance, AnotherUsersSquatterGetsNothingAndGivesNothing) {
    if (!MayRunAsAnotherUser()) GTEST_SKIP() << "needs root and setpriv to run a process as another user";
    testing::TempDir temp;
    const std::string shared = SharedFolder(temp);
    const std::string link = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567";

    {
        SCOPED_TRACE("the squatter made the fallback folder first");
        const std::string fallback = shared + "/vidmora-" + std::to_string(geteuid());
        Squatter squatter({"listen", fallback + "/client.socket"});
        ASSERT_TRUE(squatter.WaitFor("ready\n"));
        ScopedVariable runtime("XDG_RUNTIME_DIR", nullptr);
        ScopedVariable tmp("TMPDIR", shared.c_str());
        const std::string path = SingleInstanceSocketPath();
        EXPECT_EQ(path, "");
        EXPECT_FALSE(HandToRunningCopy(link, path));  // so main opens its own window
        EXPECT_FALSE(HandToRunningCopy(link, fallback + "/client.socket"));  // nor even there
        EXPECT_EQ(squatter.Stop().find("got"), std::string::npos) << squatter.Stop();
    }
    {
        SCOPED_TRACE("the squatter listens where a second start connects");
        const std::string path = shared + "/open/client.socket";
        Squatter squatter({"listen", path});
        ASSERT_TRUE(squatter.WaitFor("ready\n"));
        EXPECT_FALSE(HandToRunningCopy(link, path));
        EXPECT_EQ(squatter.Stop().find("got"), std::string::npos) << squatter.Stop();
    }
    {
        SCOPED_TRACE("the squatter sends a link to the running copy");
        const std::string path = shared + "/ours.socket";
        platform::EventLoop loop;
        std::vector<std::string> links;
        auto running = SingleInstance::Claim(loop, [&](const std::string& l) { links.push_back(l); }, path);
        ASSERT_TRUE(running);
        chmod(path.c_str(), 0777);  // reachable, as an abstract name was
        Squatter squatter({"send", path, "magnet:?xt=urn:btih:from-another-user"});
        std::atomic<bool> done{false};
        std::thread wait([&] {
            squatter.WaitFor("\n");
            done = true;
            loop.Post([] {});
        });
        EXPECT_TRUE(loop.RunUntil([&] { return done.load(); }, 30s));
        wait.join();
        EXPECT_NE(squatter.Stop().find("sent"), std::string::npos) << squatter.Stop();
        loop.RunUntil([] { return false; }, 200ms);
        EXPECT_TRUE(links.empty());
        // The same socket still takes this user's link.
        EXPECT_TRUE(HandOverWhileLooping(loop, link, path));
        EXPECT_EQ(links, std::vector<std::string>{link});
    }
}

}  // namespace
}  // namespace vidmora::app
