// The file chooser, run as a stand-in zenity on a private PATH that records
// the argv it was given.
#include "platform/file_dialog.h"

#include <gtest/gtest.h>

#include "tests/platform/stand_in_programs.h"
#include "text/encoding.h"

namespace vidmora::platform {
namespace {

using testing::PrivatePath;

const std::string kTorrentFilter = Gbk("种子文件(*.torrent)|*.torrent");

using FileDialogTest = PrivatePath;

TEST_F(FileDialogTest, WithoutZenityTheCallerIsToldThereIsNoDialog) {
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
    EXPECT_EQ(RecordedArgs(),
              (std::vector<std::string>{"--file-selection", "--file-filter=种子文件(*.torrent) | *.torrent"}));
}

TEST_F(FileDialogTest, CancellingGivesTheEmptyText) {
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
