/*
 * Checks the updater's replacement shell script three ways: the exact text built from the update
 * paths, the quoting of single words, and a real run by /bin/sh. MakeUpdatePaths derives the
 * archive, script and unpacked-file paths from the install path and the documents folder.
 * ReplacementScriptText turns those paths into the script, and ReplacementScriptCommand gives the
 * argv that runs it.
 */
#include "updater/replacement_script.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/temp_dir.h"

namespace vidmora::updater {
namespace {

namespace fs = std::filesystem;

TEST(ReplacementScript, SixLinesEveryPathQuoted) {
    // The archive, the script and the unpacked file named Vidmora all live in the documents
    // folder. The install path gets a ".new" copy first.
    const UpdatePaths paths = MakeUpdatePaths("/opt/My Apps/vidmora", "/home/me/Documents");
    EXPECT_EQ(paths.archive, "/home/me/Documents/vmora.zip");
    EXPECT_EQ(paths.script, "/home/me/Documents/nevmor.sh");
    // "|| exit 1" stops the script before the mv and rm lines when the copy fails. mv -f then
    // replaces the executable from a file in the same folder.
    EXPECT_EQ(ReplacementScriptText(paths),
              "#!/bin/sh\n"
              "sleep 1\n"
              "cp -- '/home/me/Documents/Vidmora' '/opt/My Apps/vidmora.new' || exit 1\n"
              "mv -f -- '/opt/My Apps/vidmora.new' '/opt/My Apps/vidmora'\n"
              "rm -f -- '/home/me/Documents/Vidmora'\n"
              "rm -f -- '/home/me/Documents/vmora.zip'");
    EXPECT_EQ(ReplacementScriptCommand(paths), (std::vector<std::string>{"/bin/sh", "/home/me/Documents/nevmor.sh"}));
}

TEST(ReplacementScript, QuotesInsidePathsStayInsideTheWord) {
    // Each inner quote ends the quoted word, adds an escaped quote and starts a new quoted word.
    EXPECT_EQ(ShellQuoted("it's"), "'it'\\''s'");
    // Inside single quotes, $(), backticks and double quotes are all taken literally.
    EXPECT_EQ(ShellQuoted("$(touch x) `y` \"z\""), "'$(touch x) `y` \"z\"'");
}

std::string Read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void Write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

// The script run by the real /bin/sh on paths with spaces, quotes and shell
// words: the executable is replaced and nothing else is touched or run.
TEST(ReplacementScript, ReplacesTheExecutableWhateverItsPath) {
    testing::TempDir temp;
    const fs::path root = temp.path();
    // The folder names hold a single quote, double quotes, $(touch pwned) and a ';', so any word
    // the shell ran would leave a file named pwned behind.
    const fs::path install = root / "it's a \"prefix\" $(touch pwned)";
    const fs::path documents = root / "My Documents; touch pwned";
    fs::create_directories(install);
    fs::create_directories(documents);
    const UpdatePaths paths = MakeUpdatePaths((install / "vidmora").string(), documents.string());
    Write(paths.own_executable, "old");
    Write(paths.unpacked(), "new");
    Write(paths.archive, "zip");
    Write(paths.script, ReplacementScriptText(paths));

    const std::vector<std::string> argv = ReplacementScriptCommand(paths);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Running from root means a stray touch would create root/pwned, which is checked at the
        // end.
        chdir(root.c_str());
        execl(argv[0].c_str(), argv[0].c_str(), argv[1].c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Read(paths.own_executable), "new");
    EXPECT_FALSE(fs::exists(paths.own_executable + ".new"));
    EXPECT_FALSE(fs::exists(paths.unpacked()));
    EXPECT_FALSE(fs::exists(paths.archive));
    EXPECT_TRUE(fs::exists(paths.script));  // it does not remove itself
    EXPECT_FALSE(fs::exists(root / "pwned"));
    EXPECT_FALSE(fs::exists(install / "pwned"));
}

}  // namespace
}  // namespace vidmora::updater
