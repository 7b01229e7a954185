// The temporary and documents folders, the program's own path, and new
// files made exclusively with their exact mode.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/files.h"
#include "platform/path_lookup.h"
#include "tests/support/temp_dir.h"

namespace vidmora::platform {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using vidmora::testing::EnvironmentGuard;
using vidmora::testing::TempDir;

// A trailing slash on TMPDIR is dropped. An empty TMPDIR is treated like an unset one, and both
// give /tmp.
TEST(FilesTest, TemporaryDirectoryFromTmpdirElseTmp) {
  EnvironmentGuard tmpdir("TMPDIR");
  tmpdir.Set("/var/tmp/");
  EXPECT_EQ(TemporaryDirectory(), "/var/tmp");
  tmpdir.Set("");
  EXPECT_EQ(TemporaryDirectory(), "/tmp");
  tmpdir.Unset();
  EXPECT_EQ(TemporaryDirectory(), "/tmp");
}

// With XDG_CONFIG_HOME unset and no user-dirs file, the fallback is $HOME/Documents. The second
// half needs xdg-user-dir, which reads $HOME/.config/user-dirs.dirs, so Papers, with $HOME
// expanded, takes over.
TEST(FilesTest, DocumentsDirectoryFromTheDesktopElseHomeDocuments) {
  EnvironmentGuard home("HOME"), config("XDG_CONFIG_HOME");
  TempDir dir;
  home.Set(dir.path());
  config.Unset();
  EXPECT_EQ(DocumentsDirectory(), dir.path() + "/Documents");
  if (!FindOnPath("xdg-user-dir")) GTEST_SKIP() << "xdg-user-dir is not installed";
  fs::create_directories(dir.path() + "/.config");
  std::ofstream(dir.path() + "/.config/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
  EXPECT_EQ(DocumentsDirectory(), dir.path() + "/Papers");
}

TEST(FilesTest, ExecutablePathNameAndDirectory) {
  // This holds only when the test binary is built under the name platform_files_test.
  EXPECT_EQ(ExecutableFileName(), "platform_files_test");
  EXPECT_EQ(ExecutableDirectory() + "/" + ExecutableFileName(), ExecutablePath());
  EXPECT_TRUE(fs::exists(ExecutablePath()));
}

TEST(FilesTest, NewFilesAreCreatedExclusivelyWithTheirExactMode) {
  TempDir dir;
  // A umask of 077 would strip 0755 down to 0700; reading back exactly 0755 shows CreateNewFile
  // sets the mode regardless of the umask.
  const mode_t old_umask = ::umask(077);
  std::string error;
  auto fd = CreateNewFile(dir.path() + "/player", 0755, &error);
  ASSERT_TRUE(fd) << error;
  struct stat st;
  ASSERT_EQ(::fstat(fd->get(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  ::umask(old_umask);

  // An existing file or a planted link is never reused or followed.
  EXPECT_FALSE(CreateNewFile(dir.path() + "/player", 0700, &error));
  // The error text is the system's message for an existing file, passed back through the error
  // out-parameter.
  EXPECT_THAT(error, HasSubstr("File exists"));
  const std::string target = dir.path() + "/target";
  ASSERT_EQ(::symlink(target.c_str(), (dir.path() + "/link").c_str()), 0);
  // The link's target does not exist, so a create that followed the link would have made it; the
  // target's absence afterwards shows the link was not followed.
  EXPECT_FALSE(CreateNewFile(dir.path() + "/link", 0700));
  EXPECT_FALSE(fs::exists(target));
}

// Two calls with the same directory, prefix and suffix must give different names that start with
// the prefix "." and end in ".tmp". A missing directory fails, with the system's no-such-file
// message in error.
TEST(FilesTest, UniqueFilesGetFreshNames) {
  TempDir dir;
  auto a = CreateUniqueFile(dir.path(), ".", ".tmp", 0700);
  auto b = CreateUniqueFile(dir.path(), ".", ".tmp", 0700);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->path, b->path);
  EXPECT_EQ(fs::path(a->path).filename().string().front(), '.');
  EXPECT_EQ(fs::path(a->path).extension(), ".tmp");
  std::string error;
  EXPECT_FALSE(CreateUniqueFile(dir.path() + "/missing", ".", ".tmp", 0700, &error));
  EXPECT_THAT(error, HasSubstr("No such file"));
}

}  // namespace
}  // namespace vidmora::platform
