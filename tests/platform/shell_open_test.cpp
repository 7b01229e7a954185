// The shell opener, run as a stand-in xdg-open on a private PATH that
// records the argv it was given.
#include "platform/shell_open.h"

#include <gtest/gtest.h>

#include "tests/platform/stand_in_programs.h"
#include "text/encoding.h"

namespace vidmora::platform {
namespace {

using testing::PrivatePath;

using ShellOpenTest = PrivatePath;

TEST_F(ShellOpenTest, AddressReachesTheOpenerAsOneUntouchedArgument) {
    Install("xdg-open", "exit 0");
    const std::string address = "http://127.0.0.1:7210/a b?x=1;touch /tmp/oops&y=$(id)`id`";
    ASSERT_TRUE(ShellOpen(address));
    EXPECT_EQ(RecordedArgs(), std::vector<std::string>{address});
}

TEST_F(ShellOpenTest, GbkPathIsGivenInTheFileSystemsSpelling) {
    Install("xdg-open", "exit 0");
    ASSERT_TRUE(ShellOpen(Gbk("/tmp/文档/更新.zip")));
    EXPECT_EQ(RecordedArgs(), std::vector<std::string>{"/tmp/文档/更新.zip"});
}

// A leading "./" makes the opener see a relative path, not an option.
TEST_F(ShellOpenTest, TargetLookingLikeAnOptionCannotBeReadAsOne) {
    Install("xdg-open", "exit 0");
    ASSERT_TRUE(ShellOpen("--manual"));
    EXPECT_EQ(RecordedArgs(), std::vector<std::string>{"./--manual"});
}

// Before Install the private PATH holds no xdg-open, so the open fails; an empty target is refused
// even once the opener exists.
TEST_F(ShellOpenTest, MissingOpenerOrEmptyTargetIsRefused) {
    EXPECT_FALSE(ShellOpen("http://127.0.0.1/"));
    Install("xdg-open", "exit 0");
    EXPECT_FALSE(ShellOpen(""));
}

}  // namespace
}  // namespace vidmora::platform
