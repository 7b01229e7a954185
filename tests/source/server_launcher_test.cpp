/*
 * Checks how a client picks the vidmora-server program to start, what command line a started
 * server gets, and the outcome when no program can be found. The parameterised cases build real
 * files in a temporary folder and call FindServerProgram with an explicit PATH string, so the real
 * environment does not matter there. The argument tests instead set XDG and HOME variables through
 * guards, because StartedServerFolders reads them.
 */
#include "source/server_launcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/support/temp_dir.h"

namespace vidmora {
namespace {

namespace fs = std::filesystem;

// Which vidmora-server a client starts: the one beside its own executable,
// else the first on $PATH, else none.
struct ChoiceCase {
    const char* name;
    bool besideExists;
    // Only matters when besideExists is true; otherwise nothing is created beside the executable.
    bool besideExecutable;
    bool onPath;
    bool pathIsRelative;  // $PATH names the folder relatively: never searched
    const char* expected;  // "beside", "path" or "none"
};

class LauncherChoice : public ::testing::TestWithParam<ChoiceCase> {};

// Both kinds of file hold the same shell-script line, so mode 0755 against 0644 is the only thing
// that tells an executable candidate from one that must be skipped.
void MakeProgram(const fs::path& file, bool executable) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "#!/bin/sh\n";
    ::chmod(file.c_str(), executable ? 0755 : 0644);
}

TEST_P(LauncherChoice, FindsTheServerInOrder) {
    const ChoiceCase& c = GetParam();
    testing::TempDir dir("vidmora-launcher");
    const fs::path own = fs::path(dir.path()) / "prefix" / "bin";
    const fs::path other = fs::path(dir.path()) / "elsewhere";
    fs::create_directories(own);
    fs::create_directories(other);
    if (c.besideExists) MakeProgram(own / "vidmora-server", c.besideExecutable);
    if (c.onPath) MakeProgram(other / "vidmora-server", true);
    // The leading /nonexistent entry makes the search go past a missing folder before it reaches
    // the candidate; with pathIsRelative the candidate folder is written relative to the current
    // directory.
    const std::string path =
        std::string("/nonexistent:") + (c.pathIsRelative ? fs::relative(other).string() : other.string());
    const std::optional<fs::path> found = FindServerProgram(own, path.c_str());
    const std::string expected = c.expected;
    if (expected == "none") {
        EXPECT_FALSE(found) << *found;
    } else {
        ASSERT_TRUE(found);
        EXPECT_EQ(*found, (expected == "beside" ? own : other) / "vidmora-server");
    }
}

// The last argument names each instance after its case, such as LauncherChoice/BesideFirst.
INSTANTIATE_TEST_SUITE_P(
    Folders, LauncherChoice,
    ::testing::Values(ChoiceCase{"BesideFirst", true, true, true, false, "beside"},
                      ChoiceCase{"BesideOnly", true, true, false, false, "beside"},
                      ChoiceCase{"PathWhenNoneBeside", false, false, true, false, "path"},
                      ChoiceCase{"PathWhenBesideIsNotExecutable", true, false, true, false, "path"},
                      ChoiceCase{"NotInstalled", false, false, false, false, "none"},
                      ChoiceCase{"NotExecutableAndNotOnPath", true, false, false, false, "none"},
                      ChoiceCase{"RelativePathEntryIsNotSearched", false, false, true, true, "none"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LauncherChoice, NoOwnFolderStillSearchesThePath) {
    testing::TempDir dir("vidmora-launcher");
    MakeProgram(fs::path(dir.path()) / "vidmora-server", true);
    // An empty own folder leaves the single absolute PATH entry as the only place where the
    // program can be found.
    EXPECT_EQ(FindServerProgram({}, dir.path().c_str()), fs::path(dir.path()) / "vidmora-server");
}

TEST(LauncherArguments, AStartedServerGetsTheUsersFoldersAnIdleTimeAndTheSettings) {
    testing::EnvironmentGuard data("XDG_DATA_HOME"), state("XDG_STATE_HOME"), home("HOME");
    data.Set("/tmp/d");
    // With XDG_STATE_HOME unset, the log falls back to HOME plus .local/state, giving
    // /home/someone/.local/state/vidmora/server.log, while the library follows XDG_DATA_HOME.
    state.Unset();
    home.Set("/home/someone");
    const ServerFolders folders = StartedServerFolders();
    EXPECT_EQ(folders.library, fs::path("/tmp/d/vidmora/library"));
    EXPECT_EQ(folders.log, fs::path("/home/someone/.local/state/vidmora/server.log"));

    UserSettings settings = ParseUserSettings("tracker = http://10.0.0.1:6969/announce\ndht = no\n").settings;
    // Index 6 is the value after --exit-when-idle: program, --library, folder, --log-file, file,
    // --exit-when-idle, value.
    EXPECT_EQ(ServerStartArgv("s", folders, settings)[6], "10");  // minutes by default
    const std::vector<std::string> expected = {"/opt/bin/vidmora-server",
                                               "--library", "/tmp/d/vidmora/library",
                                               "--log-file", "/home/someone/.local/state/vidmora/server.log",
                                               "--exit-when-idle", "10",
                                               "--tracker", "http://10.0.0.1:6969/announce",
                                               "--no-dht"};
    EXPECT_EQ(ServerStartArgv("/opt/bin/vidmora-server", folders, settings), expected);
    // The idle time is passed on as the text it is, so fractional minutes reach the server
    // unchanged.
    settings.server.idleMinutes = "0.05";
    EXPECT_EQ(ServerStartArgv("s", folders, settings)[6], "0.05");
}

TEST(LauncherStart, WithNoServerBesideUsNorOnThePathItIsNotInstalled) {
    // The test's own folder holds no vidmora-server.
    ASSERT_FALSE(fs::exists(OwnExecutableFolder() / "vidmora-server"));
    testing::EnvironmentGuard path("PATH");
    path.Set("/nonexistent");
    EXPECT_EQ(StartOwnServer(UserSettings{}), ServerStartOutcome::kNotInstalled);
}

}  // namespace
}  // namespace vidmora
