// The file chooser, run as a stand-in zenity or kdialog on a private PATH
// that records the argv it was given.
#include "platform/file_dialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stop_token>
#include <thread>

#include "tests/platform/stand_in_programs.h"
#include "text/encoding.h"

namespace vidmora::platform {
namespace {

using testing::PrivatePath;

// The description|pattern filter every test passes, given as GBK bytes; the expected argv below
// are plain literals, so the chooser receives the text converted rather than the GBK bytes.
const std::string kTorrentFilter = Gbk("种子文件(*.torrent)|*.torrent");

// No session bus either, so no portal can answer: only the stand-ins.
class FileDialogTest : public PrivatePath {
protected:
    // PrivatePath::SetUp runs first so the private PATH is in place before the two variables are
    // changed.
    void SetUp() override {
        PrivatePath::SetUp();
        bus_.Unset();
        runtime_.Set(dir_);
    }
    // Held as members so the changed variables last for the whole test body.
    vidmora::testing::EnvironmentGuard bus_{"DBUS_SESSION_BUS_ADDRESS"};
    vidmora::testing::EnvironmentGuard runtime_{"XDG_RUNTIME_DIR"};
};

// Nothing is installed on the private PATH, so no chooser can start; this gives kNoDialog with an
// empty path, which differs from a cancel.
TEST_F(FileDialogTest, WithoutAnyChooserTheCallerIsToldThereIsNoDialog) {
    OpenFileDialogResult result = RunOpenFileDialog({kTorrentFilter});
    EXPECT_EQ(result.outcome, FileDialogOutcome::kNoDialog);
    EXPECT_EQ(result.path, "");
}

TEST_F(FileDialogTest, ChosenFileComesBackAsItsPathFromZenityOrElseKdialog) {
    struct Case {
        const char* what;
        std::vector<const char*> installed;  // the first one answers
        std::vector<std::string> args;
    } cases[] = {
        {"zenity alone", {"zenity"}, {"--file-selection", "--file-filter=种子文件(*.torrent) | *.torrent"}},
        {"zenity before kdialog", {"zenity", "kdialog"}, {"--file-selection", "--file-filter=种子文件(*.torrent) | *.torrent"}},
        {"kdialog alone", {"kdialog"}, {"--getopenfilename", ":vidmora", "*.torrent|种子文件(*.torrent)"}},
    };
    for (const Case& c : cases) {
        for (const char* other : {"zenity", "kdialog"}) std::filesystem::remove(std::filesystem::path(dir_) / other);
        std::filesystem::remove(ArgsFile());
        // The printed path has non-ASCII bytes, a space and printf's trailing newline; the
        // expected result keeps the space and drops the newline.
        Install(c.installed.front(), "printf '%s\\n' '/home/u/下载/电影 1.torrent'");
        for (std::size_t i = 1; i < c.installed.size(); ++i) Install(c.installed[i], "exit 3");
        OpenFileDialogResult result = RunOpenFileDialog({kTorrentFilter});
        EXPECT_EQ(result.outcome, FileDialogOutcome::kChosen) << c.what;
        EXPECT_EQ(result.path, "/home/u/下载/电影 1.torrent") << c.what;
        // kdialog puts ":vidmora" before the filter and writes glob|description, the reverse of
        // zenity's description | glob.
        EXPECT_EQ(RecordedArgs(), c.args) << c.what;
    }
}

// On the first pass zenity exits 1; on the second, zenity is removed so only kdialog answers with
// 1. Both must give kCancelled and an empty path.
TEST_F(FileDialogTest, CancellingGivesTheEmptyText) {
    for (const char* chooser : {"zenity", "kdialog"}) {
        std::filesystem::remove(std::filesystem::path(dir_) / "zenity");
        Install(chooser, "exit 1");
        OpenFileDialogResult result = RunOpenFileDialog({kTorrentFilter});
        EXPECT_EQ(result.outcome, FileDialogOutcome::kCancelled) << chooser;
        EXPECT_EQ(result.path, "") << chooser;
    }
}

// exec makes the chooser process itself the sleeping one. The stopper thread waits in RecordedArgs
// for the chooser to start before asking to stop. Returning within 10 s of a 30 s sleep shows the
// chooser was closed rather than waited out.
TEST_F(FileDialogTest, AStopRequestClosesAChooserThatIsStillOpen) {
    Install("zenity", "exec sleep 30");
    std::stop_source stop;
    std::thread stopper([&] {
        RecordedArgs();  // the chooser has started
        stop.request_stop();
    });
    const auto start = std::chrono::steady_clock::now();
    OpenFileDialogResult result = RunOpenFileDialog({kTorrentFilter}, stop.get_token());
    // Joined before the checks so the thread never outlives stop, which it captures by reference.
    stopper.join();
    EXPECT_EQ(result.outcome, FileDialogOutcome::kCancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// Each description|patterns pair becomes its own --file-filter argument, and the patterns'
// semicolons become spaces. An empty title adds no --title. An empty filter, or a description with
// no pattern, leaves only --file-selection. The last case shows that shell-looking text passes
// through as one literal argument and that a semicolon in the description is kept.
TEST(ZenityArguments, FiltersAndTitleBecomeSeparateArguments) {
    struct Case {
        std::string filter, title;
        std::vector<std::string> expected;
    };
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

}  // namespace
}  // namespace vidmora::platform

namespace vidmora::platform {
namespace {

// All pairs go into one argument, each written as globs|description and joined by newlines. The
// title follows, then --attach with the handle in decimal: 0x2a00005 is 44040197. A zero handle
// and empty strings leave only the first two arguments.
TEST(KdialogArguments, FiltersBecomeLinesOfGlobsAndDescriptionsAndTheOwnerIsAttached) {
    struct Case {
        std::string filter, title;
        WindowHandle attach;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"Videos|*.mp4;*.mkv|All|*.*", Gbk("打开"), 0x2a00005,
         {"--getopenfilename", ":vidmora", "*.mp4 *.mkv|Videos\n*.*|All", "--title=打开", "--attach=44040197"}},
        {"", "", 0, {"--getopenfilename", ":vidmora"}},
    };
    for (const auto& c : cases) EXPECT_EQ(KdialogOpenFileArguments(c.filter, c.title, c.attach), c.expected) << c.filter;
}

}  // namespace
}  // namespace vidmora::platform
