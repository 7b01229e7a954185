// The file chooser and the shell opener, run against stand-in programs on a
// private PATH that record the argv they were given.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/file_dialog.h"
#include "platform/shell_open.h"
#include "tests/support/temp_dir.h"
#include "text/encoding.h"

namespace vidmora::platform {
namespace {

namespace fs = std::filesystem;

// A temporary folder that becomes the whole $PATH while the fixture lives.
class PrivatePath : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.path().empty());
        path_.Set(dir_);
    }
    // A stand-in program: writes each argument and a NUL to args.bin, then
    // runs `body`.
    void Install(const std::string& name, const std::string& body) {
        fs::path script = fs::path(dir_) / name;
        std::ofstream out(script);
        // The script resets its own PATH so printf and mv are found, since the caller's PATH is
        // only the private folder. It writes the arguments to a .tmp file and then renames it, so
        // RecordedArgs, which waits only for args.bin to exist, never reads a half-written list.
        out << "#!/bin/sh\nPATH=/usr/bin:/bin\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" << ArgsFile()
            << ".tmp'\nmv '" << ArgsFile() << ".tmp' '" << ArgsFile() << "'\n" << body << "\n";
        out.close();
        ::chmod(script.c_str(), 0755);
    }
    std::string ArgsFile() const { return dir_ + "/args.bin"; }
    // Polls every 10 ms until args.bin appears or the wait runs out; if it never appears, the read
    // gives no bytes and the list is empty. Each NUL ends one argument, so "a\0b c\0" becomes
    // {"a", "b c"} and any bytes after the last NUL are dropped.
    std::vector<std::string> RecordedArgs(std::chrono::milliseconds wait = std::chrono::seconds(5)) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (!fs::exists(ArgsFile()) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::ifstream in(ArgsFile(), std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        std::vector<std::string> args;
        std::string one;
        for (char c : all.str()) {
            if (c == '\0') {
                args.push_back(one);
                one.clear();
            } else {
                one += c;
            }
        }
        return args;
    }

    // Declared before dir_, so the folder exists by the time dir_ copies its path.
    vidmora::testing::TempDir folder_{"vidmora-path"};
    const std::string dir_ = folder_.path();
    vidmora::testing::EnvironmentGuard path_{"PATH"};
};

// A description and a pattern split by "|", in GBK as the callers pass it.
const std::string kTorrentFilter = Gbk("种子文件(*.torrent)|*.torrent");

using FileDialogTest = PrivatePath;

TEST_F(FileDialogTest, WithoutZenityTheCallerIsToldThereIsNoDialog) {
    // No zenity on the private PATH gives kNoDialog rather than kCancelled.
    OpenFileDialogResult result = ShowOpenFileDialog(kTorrentFilter);
    EXPECT_EQ(result.outcome, FileDialogOutcome::kNoDialog);
    EXPECT_EQ(result.path, "");
}

TEST_F(FileDialogTest, ChosenFileComesBackAsItsPathAndTheFilterAsOneArgument) {
    Install("zenity", "printf '%s\\n' '/home/u/下载/电影 1.torrent'");
    int steps = 0;
    OpenFileDialogResult result = ShowOpenFileDialog(kTorrentFilter, "", [&] { ++steps; });
    EXPECT_EQ(result.outcome, FileDialogOutcome::kChosen);
    EXPECT_EQ(result.path, "/home/u/下载/电影 1.torrent");
    // The GBK filter reaches zenity in UTF-8 as one argument, with spaces around the bar.
    EXPECT_EQ(RecordedArgs(),
              (std::vector<std::string>{"--file-selection", "--file-filter=种子文件(*.torrent) | *.torrent"}));
}

TEST_F(FileDialogTest, CancellingGivesTheEmptyText) {
    // A nonzero exit from zenity counts as a cancel and gives an empty path.
    Install("zenity", "exit 1");
    OpenFileDialogResult result = ShowOpenFileDialog(kTorrentFilter);
    EXPECT_EQ(result.outcome, FileDialogOutcome::kCancelled);
    EXPECT_EQ(result.path, "");
}

TEST(ZenityArguments, FiltersAndTitleBecomeSeparateArguments) {
    struct Case {
        std::string filter, title;
        std::vector<std::string> expected;
    };
    // Patterns split by ";" become space-separated, a description with no pattern adds no filter,
    // and shell text such as $(...) passes through as plain characters.
    const Case cases[] = {
        {Gbk("种子文件(*.torrent)|*.torrent"), "",
         {"--file-selection", "--file-filter=种子文件(*.torrent) | *.torrent"}},
        {"Videos|*.mp4;*.mkv|All|*.*", Gbk("打开"),
         {"--file-selection", "--title=打开", "--file-filter=Videos | *.mp4 *.mkv",
          "--file-filter=All | *.*"}},
        {"", "", {"--file-selection"}},
        {"Lonely description", "", {"--file-selection"}},
        {"a;b|$(rm -rf ~)", "", {"--file-selection", "--file-filter=a;b | $(rm -rf ~)"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZenityFileSelectionArguments(c.filter, c.title), c.expected) << c.filter;
    }
}

using ShellOpenTest = PrivatePath;

TEST_F(ShellOpenTest, AddressReachesTheOpenerAsOneUntouchedArgument) {
    Install("xdg-open", "exit 0");
    // Spaces, ";", "&", $() and backquotes must all arrive unchanged, which holds only if no shell
    // reads the address.
    const std::string address = "http://127.0.0.1:7210/a b?x=1;touch /tmp/oops&y=$(id)`id`";
    ASSERT_TRUE(ShellOpen(address));
    EXPECT_EQ(RecordedArgs(), std::vector<std::string>{address});
}

TEST_F(ShellOpenTest, GbkPathIsGivenInTheFileSystemsSpelling) {
    Install("xdg-open", "exit 0");
    ASSERT_TRUE(ShellOpen(Gbk("/tmp/文档/更新.zip")));
    EXPECT_EQ(RecordedArgs(), std::vector<std::string>{"/tmp/文档/更新.zip"});
}

TEST_F(ShellOpenTest, TargetLookingLikeAnOptionCannotBeReadAsOne) {
    Install("xdg-open", "exit 0");
    ASSERT_TRUE(ShellOpen("--manual"));
    // A "./" prefix turns a target that starts with "-" into a path, so xdg-open cannot read it as
    // an option.
    EXPECT_EQ(RecordedArgs(), std::vector<std::string>{"./--manual"});
}

TEST_F(ShellOpenTest, MissingOpenerOrEmptyTargetIsRefused) {
    // Before xdg-open is installed it cannot be found; with it installed, an empty target is still
    // refused.
    EXPECT_FALSE(ShellOpen("http://127.0.0.1/"));
    Install("xdg-open", "exit 0");
    EXPECT_FALSE(ShellOpen(""));
}

}  // namespace
}  // namespace vidmora::platform
