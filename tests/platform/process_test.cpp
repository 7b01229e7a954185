// Child processes with piped standard handles, dying with their parent,
// the one PATH lookup, the process list and ending processes by name.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/argv_launch.h"
#include "platform/path_lookup.h"
#include "platform/process.h"
#include "tests/support/poll_until.h"
#include "tests/support/temp_dir.h"

namespace vidmora::platform {
namespace {

namespace fs = std::filesystem;
using vidmora::testing::TempDir;
using ::testing::HasSubstr;

// Reads from fd until `wanted` appears or the time-out passes.
std::string ReadUntil(int fd, const std::string& wanted, int timeout_ms = 5000) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (got.find(wanted) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char buf[256];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

// Waits for a child of ours (or a reparented orphan, with us as subreaper)
// to end; answers its raw wait status, or -1 after the time-out.
int WaitForPid(pid_t pid, int timeout_ms) {
  int status = 0;
  const bool ended = vidmora::testing::PollUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; },
                                                 std::chrono::milliseconds(timeout_ms));
  return ended ? status : -1;
}

// Makes an executable file (a shell script) at `path`.
void MakeProgram(const std::string& path) {
  std::ofstream(path) << "#!/bin/sh\n";
  ::chmod(path.c_str(), 0755);
}

// Runs in a folder that holds a program of the looked-up name (itself, and
// under a relative folder "rel"), so that any lookup that resolves against
// the working folder finds it there.
class PathLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* sub : {"/a", "/b", "/c", "/d", "/d/tool", "/work", "/work/rel"}) {
      fs::create_directory(root_.path() + sub);
    }
    MakeProgram(root_.path() + "/a/tool");
    MakeProgram(root_.path() + "/b/tool");
    std::ofstream(root_.path() + "/c/tool") << "not executable";
    MakeProgram(root_.path() + "/work/tool");
    MakeProgram(root_.path() + "/work/rel/tool");
    previous_ = fs::current_path();
    fs::current_path(root_.path() + "/work");
  }
  void TearDown() override { fs::current_path(previous_); }

  TempDir root_;
  fs::path previous_;
};

TEST_F(PathLookupTest, OnlyAbsoluteEntriesAreSearchedInOrder) {
  const std::string a = root_.path() + "/a";
  const std::string b = root_.path() + "/b";
  const std::string c = root_.path() + "/c";
  const std::string d = root_.path() + "/d";
  struct Case {
    std::string path_list;
    std::string name;
    std::optional<std::string> found;
  } cases[] = {
      {a + ":" + b, "tool", a + "/tool"},
      {b + ":" + a, "tool", b + "/tool"},
      {a + "/", "tool", a + "/tool"},
      // An empty entry, leading, inner or trailing, is not the working folder.
      {":" + a, "tool", a + "/tool"},
      {b + "::" + a, "tool", b + "/tool"},
      {"", "tool", std::nullopt},
      {":", "tool", std::nullopt},
      // Neither is "." or a relative folder.
      {".", "tool", std::nullopt},
      {"rel:" + b, "tool", b + "/tool"},
      {"./rel", "tool", std::nullopt},
      // Only regular files that may be run count.
      {c + ":" + a, "tool", a + "/tool"},
      {d, "tool", std::nullopt},
      {a, "missing", std::nullopt},
      // A name with a "/" is a path, never searched; neither is no name.
      {a + ":" + root_.path(), "a/tool", std::nullopt},
      {".", "./tool", std::nullopt},
      {a, "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindOnPath(c.name, c.path_list.c_str()), c.found)
        << "PATH=" << c.path_list << " name=" << c.name;
  }
}

TEST_F(PathLookupTest, AnUnsetPathSearchesTheSystemFolders) {
  EXPECT_EQ(FindOnPath("tool", nullptr), std::nullopt);
  // The system folders are searched in their order: the first that holds
  // an executable sh gives it (on a merged /usr, /usr/bin before /bin).
  std::string expected;
  for (const char* folder : {"/usr/local/bin/", "/usr/bin/", "/bin/"}) {
    const std::string candidate = std::string(folder) + "sh";
    if (::access(candidate.c_str(), X_OK) == 0) {
      expected = candidate;
      break;
    }
  }
  ASSERT_FALSE(expected.empty()) << "no sh in the system folders";
  EXPECT_EQ(FindOnPath("sh", nullptr), expected);
}

TEST_F(PathLookupTest, ChildrenAreStartedThroughTheSameLookup) {
  std::string error;
  std::optional<Process> child;
  {
    vidmora::testing::EnvironmentGuard path("PATH");
    path.Set(":rel:" + root_.path() + "/c");
    child = SpawnProcess({"tool"}, {}, &error);
  }
  EXPECT_FALSE(child) << "a program in the working folder was started";
  EXPECT_THAT(error, HasSubstr("not found"));
}

TEST(ProcessTest, ChildReadsCommandsFromOnePipeAndWritesOutputAndErrorsIntoAnother) {
  auto commands = Pipe::Create();
  auto output = Pipe::Create();
  ASSERT_TRUE(commands && output);
  SpawnOptions options;
  options.stdin_fd = commands->read.get();
  options.stdout_fd = output->write.get();
  options.stderr_fd = output->write.get();
  // The same two pipes serve one child after another, as the player's do.
  for (const char* word : {"first", "second"}) {
    std::string error;
    auto child = SpawnProcess({"sh", "-c", "read line; echo \"out:$line\"; echo err:$line >&2"},
                              options, &error);
    ASSERT_TRUE(child) << error;
    ASSERT_TRUE(WriteAll(commands->write.get(), std::string(word) + "\n"));
    std::string got = ReadUntil(output->read.get(), std::string("err:") + word);
    EXPECT_THAT(got, HasSubstr(std::string("out:") + word));
    EXPECT_THAT(got, HasSubstr(std::string("err:") + word));
    EXPECT_EQ(child->Wait(), 0);
  }
}

TEST(ProcessTest, ArgumentsReachTheChildUnchangedWithoutAShell) {
  auto output = Pipe::Create();
  SpawnOptions options;
  options.stdout_fd = output->write.get();
  auto child = SpawnProcess({"printf", "[%s]", "a b", "$HOME", "\"q\";x"}, options);
  ASSERT_TRUE(child);
  EXPECT_EQ(child->Wait(), 0);
  output->write.reset();
  EXPECT_EQ(ReadUntil(output->read.get(), "x]"), "[a b][$HOME][\"q\";x]");
}

TEST(ProcessTest, StartingWhatCannotRunIsReported) {
  TempDir dir;
  const std::string not_executable = dir.path() + "/plain.txt";
  std::ofstream(not_executable) << "hello";
  struct Case {
    std::vector<std::string> argv;
    const char* reason;
  } cases[] = {
      {{"vidmora-no-such-program"}, "not found"},
      {{dir.path() + "/missing"}, "No such file"},
      {{not_executable}, "Permission denied"},
      {{}, "no program"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(SpawnProcess(c.argv, {}, &error));
    EXPECT_THAT(error, HasSubstr(c.reason));
  }
}

TEST(ProcessTest, AStandardHandleThatCannotBeRedirectedIsReportedNotIgnored) {
  // An fd number that is not open: the child cannot make it its output, and
  // must not run with ours instead.
  const int closed = 1000;
  ASSERT_EQ(::fcntl(closed, F_GETFD), -1);
  SpawnOptions options;
  options.stdout_fd = closed;
  std::string error;
  auto child = SpawnProcess({"echo", "leaked"}, options, &error);
  EXPECT_FALSE(child);
  EXPECT_THAT(error, HasSubstr("cannot redirect"));
  EXPECT_THAT(error, HasSubstr("Bad file descriptor"));
}

TEST(ProcessTest, KillEndsTheChildAndTheObjectReapsIt) {
  auto child = SpawnProcess({"sleep", "30"});
  ASSERT_TRUE(child);
  EXPECT_TRUE(child->Running());
  EXPECT_TRUE(child->Kill());
  EXPECT_EQ(child->Wait(), 128 + SIGKILL);
  EXPECT_FALSE(child->Running());
  EXPECT_FALSE(child->Kill());

  pid_t pid;
  {
    auto other = SpawnProcess({"sleep", "30"});
    ASSERT_TRUE(other);
    pid = other->Pid();
  }
  EXPECT_NE(::kill(pid, 0), 0);  // ended and reaped by the destructor
}

// A watched launch (how the client starts its server): the exit code of a
// program that ends at once; one that lives on leads a session of its own
// and is not tied to us.
TEST(ProcessTest, AWatchedLaunchTellsAnEarlyEndAndLeavesALongOneInASessionOfItsOwn) {
  const WatchedLaunch ended = LaunchWatched({"/bin/sh", "-c", "exit 3"}, std::chrono::seconds(5));
  EXPECT_TRUE(ended.started);
  EXPECT_EQ(ended.early_exit, 3);
  EXPECT_FALSE(LaunchWatched({"/nonexistent/program"}, std::chrono::seconds(1)).started);

  vidmora::testing::TempDir dir("vidmora-watched");
  const std::string pidFile = dir.path() + "/pid";
  const WatchedLaunch lives =
      LaunchWatched({"/bin/sh", "-c", "echo $$ > " + pidFile + "; exec sleep 30"}, std::chrono::milliseconds(300));
  EXPECT_TRUE(lives.started);
  EXPECT_FALSE(lives.early_exit);
  pid_t pid = 0;
  ASSERT_TRUE(vidmora::testing::PollUntil([&] { return (std::ifstream(pidFile) >> pid) && pid > 0; },
                                          std::chrono::seconds(5)));
  EXPECT_EQ(::getsid(pid), pid);
  ::kill(pid, SIGKILL);  // reaped by the launch's own waiter
}

// The watch's look (the client's server start: "does its port accept yet?")
// goes on until it answers true, while the program runs; it stops with an
// early end.
TEST(ProcessTest, AWatchedLaunchLooksUntilTheLookAnswersTrueAndNoLonger) {
  vidmora::testing::TempDir dir("vidmora-watched");
  const std::string ready = dir.path() + "/ready";
  int looks = 0;
  int looksWhenReady = 0;
  const WatchedLaunch lives = LaunchWatched(
      {"/bin/sh", "-c", "sleep 0.2; : > " + ready + "; exec sleep 1"}, std::chrono::milliseconds(600), {}, [&] {
        ++looks;
        if (!std::filesystem::exists(ready)) return false;
        looksWhenReady = looks;
        return true;
      });
  EXPECT_FALSE(lives.early_exit);
  EXPECT_GT(looksWhenReady, 1);
  EXPECT_EQ(looks, looksWhenReady);

  looks = 0;
  const WatchedLaunch ended = LaunchWatched({"/bin/sh", "-c", "exit 3"}, std::chrono::seconds(5), {}, [&] {
    ++looks;
    return false;
  });
  EXPECT_EQ(ended.early_exit, 3);
  EXPECT_LT(looks, 100);  // not looked at for the whole 5 s
}

TEST(ProcessTest, ChildDiesWithItsParent) {
  // We adopt orphans, so the grandchild can be waited for after its parent dies.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  pid_t parent = ::fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    auto child = SpawnProcess({"sleep", "30"});
    pid_t pid = child ? child->Release() : -1;
    [[maybe_unused]] ssize_t n = ::write(report[1], &pid, sizeof pid);
    ::_exit(0);  // without ending the child
  }
  ::close(report[1]);
  pid_t grandchild = -1;
  ASSERT_EQ(::read(report[0], &grandchild, sizeof grandchild), static_cast<ssize_t>(sizeof grandchild));
  ::close(report[0]);
  ASSERT_GT(grandchild, 0);
  ASSERT_NE(WaitForPid(parent, 5000), -1);
  int status = WaitForPid(grandchild, 5000);
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  ASSERT_NE(status, -1) << "the child outlived its parent";
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

TEST(ProcessTest, ProcessListKnowsOurselves) {
  const auto list = RunningProcesses();
  auto self = std::find_if(list.begin(), list.end(),
                           [](const ProcessInfo& p) { return p.pid == ::getpid(); });
  ASSERT_NE(self, list.end());
  EXPECT_EQ(self->exe_name, "platform_process_test");
  EXPECT_EQ(self->uid, ::getuid());
}

// A copy of sleep under a name of our own, so nothing else shares it.
class EndByNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::chmod(dir_.path().c_str(), 0755);
    program_ = dir_.path() + "/VmSleeper" + std::to_string(::getpid());
    fs::copy_file(FindOnPath("sleep").value(), program_);
    ::chmod(program_.c_str(), 0755);
  }
  std::string Name() const { return fs::path(program_).filename().string(); }

  TempDir dir_;
  std::string program_;
};

TEST_F(EndByNameTest, EndsOurProcessesOfThatNameIgnoringCase) {
  auto a = SpawnProcess({program_, "30"});
  auto b = SpawnProcess({program_, "30"});
  auto bystander = SpawnProcess({"sleep", "30"});
  ASSERT_TRUE(a && b && bystander);
  std::string upper = Name();
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EndByNameResult result = EndProcessesByName(upper);
  EXPECT_EQ(result.ended, 2);
  EXPECT_FALSE(result.self_matched);
  EXPECT_EQ(a->Wait(), 128 + SIGKILL);
  EXPECT_EQ(b->Wait(), 128 + SIGKILL);
  EXPECT_TRUE(bystander->Running());
}

TEST_F(EndByNameTest, SparesAnotherUsersProcessOfThatName) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to start a process as another user";
  passwd* nobody = ::getpwnam("nobody");
  if (!nobody) GTEST_SKIP() << "no user 'nobody'";
  pid_t other = ::fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) ::_exit(3);
    char* argv[] = {const_cast<char*>(program_.c_str()), const_cast<char*>("30"), nullptr};
    ::execv(program_.c_str(), argv);
    ::_exit(4);
  }
  auto ours = SpawnProcess({program_, "30"});
  ASSERT_TRUE(ours);
  // Until the other user's child has become the program, it would not match.
  const bool exec_done = vidmora::testing::PollUntil(
      [&] {
        for (const auto& p : RunningProcesses()) {
          if (p.pid == other && p.exe_name == Name() && p.uid == nobody->pw_uid) return true;
        }
        return false;
      },
      std::chrono::seconds(2));
  ASSERT_TRUE(exec_done);
  EndByNameResult result = EndProcessesByName(Name());
  EXPECT_EQ(result.ended, 1);
  EXPECT_EQ(ours->Wait(), 128 + SIGKILL);
  EXPECT_EQ(::kill(other, 0), 0) << "another user's process was ended";
  ::kill(other, SIGKILL);
  ::waitpid(other, nullptr, 0);
}

}  // namespace
}  // namespace vidmora::platform
