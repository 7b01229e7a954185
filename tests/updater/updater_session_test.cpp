#include "updater/updater_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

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
    void ShowConfirmButton(bool shown) override { confirm_shown = shown; }
    std::string status = kCheckingText;
    bool confirm_shown = false;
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
        server.server().set_logger([this](const httplib::Request&, const httplib::Response&) { ++requests; });
        server.Start();
    }
    UpdaterHooks Hooks() {
        UpdaterHooks hooks;
        hooks.show_main_window = [this](bool shown) { main_window_shown.push_back(shown); };
        hooks.launch = [](const std::vector<std::string>& argv) { return platform::LaunchDetached(argv); };
        hooks.end_program = [this] { ++ended; };
        hooks.tuning.attempts = 1;
        hooks.trusted_key = PublicKeyFromHex(testing::ReadFile(testing::TestPublicKeyPath()));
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
    std::atomic<int> requests{0};  // answered by the server
};

TEST_F(UpdaterSessionTest, ASignedUpdateReplacesTheExecutable) {
    ASSERT_TRUE(testing::SignWithTestKey(archive));
    UpdaterSession session(view, MakeUpdatePaths(Own(), documents), Hooks());
    session.Open(Version("/update/Vidmora.zip"));
    // The user is asked first; nothing is fetched until the confirm.
    EXPECT_EQ(view.status, ConfirmText("4.7"));
    EXPECT_TRUE(view.confirm_shown);
    EXPECT_FALSE(view.timer);
    EXPECT_FALSE(session.downloading());
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(requests, 0);
    session.Confirm();
    EXPECT_FALSE(view.confirm_shown);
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
        // An old archive, rightly signed for its own version, announced as
        // a newer one: the signature names the version.
        {"old archive announced as newer", [&] { ASSERT_TRUE(testing::SignWithTestKey(archive, "4.5")); },
         "/update/Vidmora.zip", kCheckFailedText},
        {"signed for another address",
         [&] { ASSERT_TRUE(testing::SignWithTestKey(archive, "4.7", "/update/Other.zip")); }, "/update/Vidmora.zip",
         kCheckFailedText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        main_window_shown.clear();
        UpdaterSession session(view, MakeUpdatePaths(Own(), documents), Hooks());
        session.Open(Version(c.path));
        session.Confirm();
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

// Nothing is fetched without an address, for a system install, without a
// trusted key (a default build: even an archive rightly signed with the
// TEST key is not fetched) or before the user confirms.
TEST_F(UpdaterSessionTest, NothingIsDownloadedWithoutAddressKeyOrConfirm) {
    ASSERT_TRUE(testing::SignWithTestKey(archive));
    struct Case {
        const char* what;
        std::string own;
        TextList version;
        bool trusted_key;
        std::string status;
    };
    const Case cases[] = {
        {"no address", Own(), {"4.7"}, true, kUpToDateText},
        {"empty address", Own(), {"4.7", ""}, true, kUpToDateText},
        {"installed with the system", "/usr/bin/vidmora", Version("/update/Vidmora.zip"), true, kPackageManagerText},
        {"no trusted key", Own(), Version("/update/Vidmora.zip"), false, kCheckFailedText},
        {"closed before the confirm", Own(), Version("/update/Vidmora.zip"), true, ConfirmText("4.7")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        main_window_shown.clear();
        UpdaterHooks hooks = Hooks();
        if (!c.trusted_key) hooks.trusted_key.reset();
        UpdaterSession session(view, MakeUpdatePaths(c.own, documents), hooks);
        session.Open(c.version);
        EXPECT_EQ(view.status, c.status);
        EXPECT_FALSE(session.downloading());
        // The main window stays hidden until the window is closed.
        EXPECT_EQ(main_window_shown, std::vector<bool>{false});
        std::this_thread::sleep_for(100ms);
        session.Close();
        session.Confirm();  // a late click does nothing
        EXPECT_FALSE(session.downloading());
        EXPECT_FALSE(view.confirm_shown);
        EXPECT_EQ(main_window_shown, (std::vector<bool>{false, true}));
    }
    EXPECT_EQ(requests, 0);
    EXPECT_FALSE(fs::exists(documents + "/vmora.zip"));
    EXPECT_EQ(testing::ReadFile(Own()), "old client");
}

// An archive renamed over the downloaded one after the download (before
// the check and the unpacking) is never read: what was checked and unpacked
// is what the download wrote, through the descriptor it wrote with.
TEST_F(UpdaterSessionTest, AnArchiveSwappedInAfterTheDownloadIsNeverRead) {
    ASSERT_TRUE(testing::SignWithTestKey(archive));
    testing::WriteFile(temp.path() + "/evil", "Vidmora", "#!/bin/sh\necho evil\n");
    const std::string evil = testing::MakeZip(temp.path() + "/evil", "Vidmora.zip", {"Vidmora"});
    UpdaterSession session(view, MakeUpdatePaths(Own(), documents), Hooks());
    session.Open(Version("/update/Vidmora.zip"));
    session.Confirm();
    // The download's events are posted to the UI thread and wait there
    // while the loop does not run: once the whole archive is on disk, the
    // swap happens before they run, so before the check.
    const auto whole = fs::file_size(archive);
    ASSERT_TRUE(testing::PollUntil([&] {
        std::error_code ec;
        return fs::file_size(documents + "/vmora.zip", ec) == whole && !ec;
    }, 60s));
    fs::rename(evil, documents + "/vmora.zip");
    ASSERT_TRUE(RunUntil([&] { return ended > 0 || main_window_shown.size() > 1; })) << view.status;
    EXPECT_EQ(ended, 1) << view.status;
    EXPECT_EQ(testing::ReadFile(documents + "/Vidmora"), "#!/bin/sh\necho new client\n");
    ASSERT_TRUE(testing::PollUntil([&] { return testing::ReadFile(Own()) == "#!/bin/sh\necho new client\n"; }, 30s));
}

TEST(CanReplaceExecutable, PackageFoldersAreLeftToThePackageManager) {
    testing::TempDir temp;
    EXPECT_TRUE(CanReplaceExecutable(temp.path() + "/vidmora"));
    EXPECT_FALSE(CanReplaceExecutable("/usr/bin/vidmora"));
    EXPECT_FALSE(CanReplaceExecutable(temp.path() + "/missing/vidmora"));
}

}  // namespace
}  // namespace vidmora::updater
