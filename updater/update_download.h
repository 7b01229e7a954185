// The download of an update: the archive into a file, then its detached
// signature (the archive's address + ".sig") into memory, on a thread of its
// own with libcurl.
//
// Thread contract. The download starts in the constructor and runs on its own
// thread. `TotalBytes`, `BytesDone` and `BytesPerSecond` may be read from any
// thread at any time (the updater's timer reads them on the UI thread). The
// two events are called on the download's thread, each at most once:
// `size_known` as soon as the archive's size is known, `finished` at the end,
// whatever the outcome, unless the download was stopped by the destructor.
// The handlers must not touch UI objects: they post to the UI thread. The
// destructor stops the transfer and waits for the thread.
//
// A dropped connection does not start the download over: the next attempt
// asks for the rest of the file from the byte where the last one stopped.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "base/unique_fd.h"

namespace vidmora::updater {

struct DownloadTuning {
    int attempts = 5;                                   // tries in all, the first one included
    std::chrono::milliseconds connect_timeout{5000};    // resolving and connecting
    std::chrono::milliseconds idle_timeout{10000};      // connected, and no byte moves
    std::chrono::milliseconds retry_pause{1000};        // between two attempts
    std::int64_t max_signature_bytes = 10240;           // a signature is 64 bytes
};

enum class DownloadStatus {
    kComplete,          // the archive and a signature arrived
    kFailed,            // the archive could not be downloaded
    kSignatureMissing,  // the archive came, its signature did not
};

struct DownloadOutcome {
    DownloadStatus status = DownloadStatus::kFailed;
    std::string signature;  // the signature's raw bytes when complete
    std::string detail;     // what went wrong, for a log
    // The archive file as it was written, open for reading, whenever the
    // archive arrived: its check and its unpacking read through this one
    // descriptor, never the file's name again.
    std::shared_ptr<UniqueFd> archive;
};

struct DownloadEvents {
    std::function<void(std::int64_t total_bytes)> size_known;
    std::function<void(const DownloadOutcome&)> finished;
};

class UpdateDownload {
public:
    // The file at `path` is deleted first and made anew (O_EXCL, not through
    // a link): an archive left by an earlier update is never taken for this
    // one.
    UpdateDownload(std::string address, std::string path, DownloadEvents events, DownloadTuning tuning = {});
    ~UpdateDownload();
    UpdateDownload(const UpdateDownload&) = delete;
    UpdateDownload& operator=(const UpdateDownload&) = delete;

    std::int64_t TotalBytes() const { return total_.load(); }
    std::int64_t BytesDone() const { return done_.load(); }
    std::int64_t BytesPerSecond() const { return speed_.load(); }

private:
    void Run(std::stop_token stop);
    bool DownloadArchive(std::stop_token stop, int fd, std::string& detail);
    DownloadOutcome FetchSignature(std::stop_token stop);

    const std::string address_;
    const std::string path_;
    const DownloadEvents events_;
    const DownloadTuning tuning_;
    std::atomic<std::int64_t> total_{0};
    std::atomic<std::int64_t> done_{0};
    std::atomic<std::int64_t> speed_{0};
    bool size_reported_ = false;  // the download's thread alone
    std::jthread thread_;        // last: it starts once everything above is set
};

}  // namespace vidmora::updater
