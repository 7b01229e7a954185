#include "updater/updater_session.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/argv_launch.h"
#include "platform/event_loop.h"
#include "tests/support/loopback_http.h"
#include "tests/support/poll_until.h"
#include "tests/support/temp_dir.h"
#include "tests/updater/archive_fixture.h"

namespace vidmora::updater {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class RecordingView : public UpdaterView {
public:
    void ShowStatus(const std::string& text) override { status = text; }
    void ShowStatusPart(int part, const std::string& text) override { parts.at(part) = text; }
    void ShowProgress(int position) override { progress = position; }
    void SetTimerRunning(bool running) override { timer = running; }
    std::string status = kCheckingText;
    std::array<std::string, kStatusParts> parts;
    int progress = -1;
    bool timer = false;
};

// The session on a UI loop of the test's own (no display), a real download
// from a loopback server, real signatures and unpacking, and the real script
// started detached; only the ending of the program is recorded instead.
class UpdaterSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        install = temp.path() + "/prefix with 'quote'/bin";
        documents = temp.path() + "/Documents";
        fs::create_directories(install);
        testing::WriteFile(install, "vidmora", "old client");
        testing::WriteFile(temp.path() + "/made", "Vidmora", "#!/bin/sh\necho new client\n");
        archive = testing::MakeZip(temp.path() + "/made", "Vidmora.zip", {"Vidmora"});
        server.server().set_mount_point("/update", temp.path() + "/made");
        server.Start();
    }
    UpdaterHooks Hooks() {
        UpdaterHooks hooks;
        hooks.show_main_window = [this](bool shown) { main_window_shown.push_back(shown); };
        hooks.launch = [](const std::vector<std::string>& argv) { return platform::LaunchDetached(argv); };
        hooks.end_program = [this] { ++ended; };
        hooks.tuning.attempts = 1;
        return hooks;
    }
    // Runs posted tasks until `done` holds.
    bool RunUntil(const std::function<bool()>& done) { return loop.RunUntil(done, 60s); }
    std::string Own() const { return install + "/vidmora"; }
    TextList Version(const std::string& path) const { return {"4.7", server.Url(path)}; }

    testing::TempDir temp;
    std::string install, documents, archive;
    testing::LoopbackHttpServer server;
    RecordingView view;
    platform::EventLoop loop;
    std::vector<bool> main_window_shown;
    int ended = 0;
};

TEST_F(UpdaterSessionTest, ASignedUpdateReplacesTheExecutable) {
    ASSERT_TRUE(testing::SignWithTestKey(archive));
    UpdaterSession session(view, MakeUpdatePaths(Own(), documents), Hooks());
    session.Open(Version("/update/Vidmora.zip"));
    EXPECT_EQ(view.status, kUpdatingText);
    EXPECT_TRUE(view.timer);
    EXPECT_EQ(main_window_shown, std::vector<bool>{false});
    ASSERT_TRUE(RunUntil([&] { return ended > 0 || main_window_shown.size() > 1; })) << view.status;
    EXPECT_EQ(ended, 1) << view.status;
    EXPECT_EQ(session.download_total_bytes(), static_cast<std::int64_t>(fs::file_size(archive)));
    EXPECT_FALSE(view.timer);
    EXPECT_EQ(view.parts, (std::array<std::string, kStatusParts>{}));
    EXPECT_EQ(view.progress, 0);
    EXPECT_EQ(main_window_shown, std::vector<bool>{false});
    // The script waits a second for the program to end, then replaces it.
    ASSERT_TRUE(testing::PollUntil([&] { return testing::ReadFile(Own()) == "#!/bin/sh\necho new client\n"; }, 30s));
    ASSERT_TRUE(testing::PollUntil([&] { return !fs::exists(documents + "/vmora.zip"); }, 30s));
    EXPECT_FALSE(fs::exists(documents + "/Vidmora"));
}

TEST_F(UpdaterSessionTest, RefusedUpdatesReplaceNothingAndBringTheMainWindowBack) {
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::string path;
        const char* status;
    };
    const Case cases[] = {
        {"no signature", [] {}, "/update/Vidmora.zip", kCheckFailedText},
        {"tampered archive",
         [&] {
             ASSERT_TRUE(testing::SignWithTestKey(archive));
             std::ofstream(archive, std::ios::app) << "tampered";
         },
         "/update/Vidmora.zip", kCheckFailedText},
        {"no archive", [] {}, "/update/none.zip", kDownloadFailedText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        main_window_shown.clear();
        UpdaterSession session(view, MakeUpdatePaths(Own(), documents), Hooks());
        session.Open(Version(c.path));
        ASSERT_TRUE(RunUntil([&] { return main_window_shown.size() == 2; }));
        EXPECT_EQ(main_window_shown, (std::vector<bool>{false, true}));
        EXPECT_EQ(view.status, c.status);
        EXPECT_EQ(ended, 0);
        EXPECT_EQ(testing::ReadFile(Own()), "old client");
        EXPECT_FALSE(fs::exists(documents + "/Vidmora"));
        EXPECT_FALSE(fs::exists(documents + "/vmora.zip"));
        EXPECT_FALSE(fs::exists(documents + "/nevmor.sh"));
    }
}

TEST_F(UpdaterSessionTest, NothingIsDownloadedWithoutAnAddressOrForASystemInstall) {
    struct Case {
        const char* what;
        std::string own;
        TextList version;
        const char* status;
    };
    const Case cases[] = {
        {"no address", Own(), {"4.7"}, kUpToDateText},
        {"empty address", Own(), {"4.7", ""}, kUpToDateText},
        {"installed with the system", "/usr/bin/vidmora", Version("/update/Vidmora.zip"), kPackageManagerText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        main_window_shown.clear();
        UpdaterSession session(view, MakeUpdatePaths(c.own, documents), Hooks());
        session.Open(c.version);
        EXPECT_EQ(view.status, c.status);
        EXPECT_FALSE(session.downloading());
        // The main window stays hidden until the window is closed.
        EXPECT_EQ(main_window_shown, std::vector<bool>{false});
        session.Close();
        EXPECT_EQ(main_window_shown, (std::vector<bool>{false, true}));
    }
    EXPECT_FALSE(fs::exists(documents + "/vmora.zip"));
}

TEST(CanReplaceExecutable, PackageFoldersAreLeftToThePackageManager) {
    testing::TempDir temp;
    EXPECT_TRUE(CanReplaceExecutable(temp.path() + "/vidmora"));
    EXPECT_FALSE(CanReplaceExecutable("/usr/bin/vidmora"));
    EXPECT_FALSE(CanReplaceExecutable(temp.path() + "/missing/vidmora"));
}

}  // namespace
}  // namespace vidmora::updater
