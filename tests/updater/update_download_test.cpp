/*
 * Tests UpdateDownload against loopback HTTP servers. Each download reports its total size and its
 * outcome through the two DownloadEvents callbacks, and Recorder stores both under a mutex. The
 * tests check that the archive arrives with its ".sig" signature, that a dropped connection is
 * resumed with a Range request, that failures yield one outcome with a detail, and that destroying
 * a download part-way through reports no outcome.
 */
#include "updater/update_download.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <vector>

#include "tests/support/loopback_http.h"
#include "tests/support/poll_until.h"
#include "tests/support/temp_dir.h"
#include "tests/updater/archive_fixture.h"

namespace vidmora::updater {
namespace {

using namespace std::chrono_literals;

// Three attempts with a 10 ms pause keep the retry tests fast; the resume test needs at least a
// second attempt.
DownloadTuning QuickRetries() {
    DownloadTuning tuning;
    tuning.attempts = 3;
    tuning.retry_pause = 10ms;
    return tuning;
}

// What the download reported, recorded from its thread.
struct Recorder {
    // Guards both vectors, because the callbacks run on the download's thread while the test
    // thread reads them.
    std::mutex mutex;
    std::vector<std::int64_t> sizes;
    std::vector<DownloadOutcome> outcomes;

    DownloadEvents Events() {
        return {[this](std::int64_t total) {
                    std::lock_guard lock(mutex);
                    sizes.push_back(total);
                },
                [this](const DownloadOutcome& outcome) {
                    std::lock_guard lock(mutex);
                    outcomes.push_back(outcome);
                }};
    }
    // Polls for up to 30 s and answers the first outcome, or nullopt if none came; tests check the
    // count of outcomes separately after the download is gone.
    std::optional<DownloadOutcome> WaitForOutcome() {
        testing::PollUntil([this] {
            std::lock_guard lock(mutex);
            return !outcomes.empty();
        }, 30s);
        std::lock_guard lock(mutex);
        if (outcomes.empty()) return std::nullopt;
        return outcomes.front();
    }
    // Starts the download and waits for its end.
    std::optional<DownloadOutcome> Run(const std::string& url, const std::string& path) {
        download.emplace(url, path, Events(), QuickRetries());
        return WaitForOutcome();
    }
    // Last: it goes first, while what its events write to still exists.
    std::optional<UpdateDownload> download;
};

// 300000 bytes of a repeating alphabet, so bytes written at the wrong offset make the file
// comparison fail; half is 150000.
std::string Archive() {
    std::string bytes;
    for (int i = 0; i < 300000; ++i) bytes += static_cast<char>('a' + i % 26);
    return bytes;
}

TEST(UpdateDownload, ArchiveAndSignatureArriveOldArchiveGoes) {
    testing::LoopbackHttpServer server;
    const std::string archive = Archive();
    const std::string signature(64, 's');
    server.server().Get("/update/Vidmora.zip", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(archive, "application/zip");
    });
    // The signature is fetched from the archive's URL with ".sig" appended.
    server.server().Get("/update/Vidmora.zip.sig", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(signature, "application/octet-stream");
    });
    server.Start();
    testing::TempDir temp;
    const std::string path = temp.path() + "/vmora.zip";
    // An archive left by an earlier update: the download must not resume it.
    testing::WriteFile(temp.path(), "vmora.zip", "stale bytes of an older archive");

    Recorder recorder;
    const auto outcome = recorder.Run(server.Url("/update/Vidmora.zip"), path);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->status, DownloadStatus::kComplete) << outcome->detail;
    EXPECT_EQ(outcome->signature, signature);
    EXPECT_EQ(testing::ReadFile(path), archive);
    EXPECT_EQ(recorder.download->BytesDone(), static_cast<std::int64_t>(archive.size()));
    EXPECT_EQ(recorder.download->TotalBytes(), static_cast<std::int64_t>(archive.size()));
    // Resetting the download first means the vectors are read below without the lock and with
    // nothing still writing to them.
    recorder.download.reset();
    // The size must be reported exactly once, as 300000.
    EXPECT_EQ(recorder.sizes, std::vector<std::int64_t>{static_cast<std::int64_t>(archive.size())});
    EXPECT_EQ(recorder.outcomes.size(), 1u);
}

// The connection drops half-way; the next request asks for the rest only,
// and the file ends up whole. The size is reported once.
TEST(UpdateDownload, ResumesAfterADroppedConnection) {
    const std::string archive = Archive();
    const std::size_t half = archive.size() / 2;
    testing::ScriptedHttpServer server([&](const std::string& request) {
        testing::ScriptedReply reply;
        // The signature request is matched first; otherwise it would fall through to the archive
        // reply.
        if (request.find("GET /u.zip.sig ") == 0) {
            reply.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 64\r\nConnection: close\r\n\r\n" + std::string(64, 's');
        } else if (request.find("Range: bytes=" + std::to_string(half) + "-") != std::string::npos) {
            reply.bytes = "HTTP/1.1 206 Partial Content\r\nContent-Length: " + std::to_string(archive.size() - half) +
                          "\r\nContent-Range: bytes " + std::to_string(half) + "-" + std::to_string(archive.size() - 1) +
                          "/" + std::to_string(archive.size()) + "\r\nConnection: close\r\n\r\n" + archive.substr(half);
        } else {
            // The whole length announced, half of it sent, then the close.
            reply.bytes = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(archive.size()) +
                          "\r\nConnection: close\r\n\r\n" + archive.substr(0, half);
        }
        return reply;
    });
    testing::TempDir temp;
    const std::string path = temp.path() + "/vmora.zip";
    Recorder recorder;
    const auto outcome = recorder.Run(server.Url("/u.zip"), path);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->status, DownloadStatus::kComplete) << outcome->detail;
    EXPECT_EQ(testing::ReadFile(path), archive);
    recorder.download.reset();
    // Two archive replies announce lengths, but the size must still be reported only once.
    EXPECT_EQ(recorder.sizes, std::vector<std::int64_t>{static_cast<std::int64_t>(archive.size())});
    // Three requests: the truncated archive, the ranged rest, and the signature.
    EXPECT_EQ(server.Requests().size(), 3u);
}

TEST(UpdateDownload, FailuresAreReportedOnce) {
    testing::LoopbackHttpServer server;
    // Only the archive has a handler, so its ".sig" request finds none and the outcome is
    // kSignatureMissing; "/missing.zip" has no handler at all and gives kFailed.
    server.server().Get("/signed-not.zip", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content("archive", "application/zip");
    });
    server.Start();
    testing::TempDir temp;
    struct Case {
        const char* path;
        DownloadStatus expected;
    };
    const Case cases[] = {
        {"/missing.zip", DownloadStatus::kFailed},
        {"/signed-not.zip", DownloadStatus::kSignatureMissing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Recorder recorder;
        const auto outcome = recorder.Run(server.Url(c.path), temp.path() + "/vmora.zip");
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->status, c.expected);
        EXPECT_FALSE(outcome->detail.empty());
        recorder.download.reset();
        // With three attempts allowed, retries must still end in a single outcome.
        EXPECT_EQ(recorder.outcomes.size(), 1u);
    }
}

// Stopping a download that waits on a silent server ends it without a
// finished event.
TEST(UpdateDownload, StoppingReportsNothing) {
    testing::ScriptedHttpServer server([](const std::string&) {
        // The reply announces 1000 bytes but carries only "abc", so the download stays waiting for
        // the rest.
        return testing::ScriptedReply{"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nabc", true};
    });
    testing::TempDir temp;
    Recorder recorder;
    recorder.download.emplace(server.Url("/u.zip"), temp.path() + "/vmora.zip", recorder.Events(), QuickRetries());
    // Three bytes done shows the download is part-way through the body before it is stopped.
    ASSERT_TRUE(testing::PollUntil([&] { return recorder.download->BytesDone() == 3; }, 30s));
    recorder.download.reset();
    EXPECT_TRUE(recorder.outcomes.empty());
}

}  // namespace
}  // namespace vidmora::updater
