/*
 * Runs the make-demo-library script against the built server binary and checks that the library it
 * writes scans cleanly with the expected counts. It also checks that a second run over its own
 * output succeeds and that a run over a folder it did not make fails.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "server/library.h"
#include "tests/server/test_library.h"

namespace vidmora::server::test {
namespace {

TEST(DemoLibrary, TheScriptBuildsALibraryTheServerReadsWithoutWarnings) {
    TempLibrary parent;
    std::filesystem::path dir = parent.Dir() / "demo";
    // Both paths are wrapped in single quotes for the shell, and the script is told which server
    // binary to use through VIDMORA_SERVER.
    std::string command = "VIDMORA_SERVER='" VIDMORA_SERVER_BINARY "' '" VIDMORA_SOURCE_DIR
                          "/scripts/make-demo-library' '" + dir.string() + "' >/dev/null";
    int status = std::system(command.c_str());
    // std::system gives a wait status rather than an exit code, so it is decoded with WIFEXITED
    // and WEXITSTATUS.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    std::vector<std::string> warnings;
    auto library = Library::Scan(dir, &warnings);
    ASSERT_TRUE(library);
    // The streamed message is evaluated only when the check fails, so front() is read only from a
    // non-empty vector.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    EXPECT_EQ(library->Items().size(), 6u);
    EXPECT_EQ(library->Banners().size(), 3u);
    EXPECT_EQ(library->Recommended().size(), 6u);
    EXPECT_TRUE(library->Version());
    // Running it again over its own library replaces it.
    EXPECT_EQ(std::system(command.c_str()), 0);
    // It leaves any other folder alone.
    EXPECT_NE(std::system(("'" VIDMORA_SOURCE_DIR "/scripts/make-demo-library' '" + parent.Dir().string() +
                           "' 2>/dev/null").c_str()),
              0);
}

}  // namespace
}  // namespace vidmora::server::test
