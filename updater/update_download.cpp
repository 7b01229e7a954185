/*
 * Downloads the update archive into a newly made file and then its signature into memory, all on
 * the object's jthread. Run creates the file. DownloadArchive then makes up to tuning_.attempts
 * libcurl transfers, each resuming from the file's current size, and FetchSignature follows once
 * the archive is whole. The callbacks of each transfer share an Attempt on the stack, through
 * which they append to the file and publish progress into total_, done_ and speed_ for other
 * threads to read. A stop request cuts short the pause between attempts, aborts a transfer from
 * its progress callback and means no finished event is sent.
 */
#include "updater/update_download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "base/unique_fd.h"
#include "web/curl_transfer.h"

namespace vidmora::updater {

namespace {

using Clock = std::chrono::steady_clock;

// What one attempt's callbacks share with the download.
struct Attempt {
    std::stop_token stop;
    int fd = -1;
    std::int64_t offset = 0;  // bytes in the file before this attempt
    bool write_failed = false;
    std::atomic<std::int64_t>* done = nullptr;
    std::atomic<std::int64_t>* speed = nullptr;
    std::function<void(std::int64_t)> on_total;
    // The speed is measured over about a second, so that the figure the
    // window shows every second is the speed of that second.
    Clock::time_point sample_time = Clock::now();
    // The done count at the last speed sample; it starts at the offset so that bytes from earlier
    // attempts never count as this second's.
    std::int64_t sample_bytes = 0;
};

// Returning fewer bytes than libcurl offered makes it end the transfer with a write error, and
// write_failed lets DownloadArchive tell that apart from a network failure; with O_APPEND each
// write lands at the file's end.
size_t WriteToFile(char* data, size_t size, size_t count, void* user) {
    auto* attempt = static_cast<Attempt*>(user);
    const size_t bytes = size * count;
    for (size_t written = 0; written < bytes;) {
        const ssize_t n = write(attempt->fd, data + written, bytes - written);
        if (n <= 0) {
            attempt->write_failed = true;
            return 0;
        }
        written += static_cast<size_t>(n);
    }
    return bytes;
}

// A nonzero return makes libcurl abort the transfer, which is how a stop ends it. Speed example: a
// sample at 1,000,000 bytes, then 1,500,000 done after 1.25 seconds, gives 400,000 bytes a second.
int OnProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto* attempt = static_cast<Attempt*>(user);
    if (attempt->stop.stop_requested()) return 1;
    // A resumed answer's length is the rest of the file, after the offset.
    if (total > 0) attempt->on_total(attempt->offset + total);
    const std::int64_t done = attempt->offset + now;
    attempt->done->store(done);
    const auto time = Clock::now();
    const auto elapsed = time - attempt->sample_time;
    if (elapsed >= std::chrono::seconds(1)) {
        const double seconds = std::chrono::duration<double>(elapsed).count();
        attempt->speed->store(static_cast<std::int64_t>((done - attempt->sample_bytes) / seconds));
        attempt->sample_time = time;
        attempt->sample_bytes = done;
    }
    return 0;
}

std::int64_t FileSize(int fd) {
    struct stat info{};
    // A failed fstat reads as an empty file, so the next attempt asks from byte zero.
    return fstat(fd, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : 0;
}

// Waits `pause` or until a stop is asked for; answers whether to go on.
bool PauseUnlessStopped(std::stop_token stop, std::chrono::milliseconds pause) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // The predicate never holds, so wait_for returns false both on timeout and on a stop, and
    // stop_requested tells the two apart; only the stop token wakes this local wait.
    return !wake.wait_for(lock, stop, pause, [] { return false; }) && !stop.stop_requested();
}

}  // namespace

// thread_ is initialized last because it is declared last, so Run starts only once every other
// member is set.
UpdateDownload::UpdateDownload(std::string address, std::string path, DownloadEvents events, DownloadTuning tuning)
    : address_(std::move(address)),
      path_(std::move(path)),
      events_(std::move(events)),
      tuning_(tuning),
      thread_([this](std::stop_token stop) { Run(stop); }) {}

UpdateDownload::~UpdateDownload() {
    // The stop comes first: a running transfer then aborts in OnProgress and a pause ends at once,
    // so join does not wait out a whole download.
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
}

void UpdateDownload::Run(std::stop_token stop) {
    // The old file is removed so that the O_EXCL create can succeed; with O_EXCL and O_NOFOLLOW, a
    // file or link that appears at the path in between makes the open fail instead of being used.
    unlink(path_.c_str());
    auto archive = std::make_shared<UniqueFd>(
        open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_APPEND | O_CLOEXEC, 0600));
    std::string detail;
    if (!*archive) {
        if (events_.finished) events_.finished({DownloadStatus::kFailed, {}, "the archive file cannot be made: " + path_, {}});
        return;
    }
    if (!DownloadArchive(stop, archive->get(), detail)) {
        // A stopped download ends without a finished event.
        if (stop.stop_requested()) return;
        if (events_.finished) events_.finished({DownloadStatus::kFailed, {}, detail, {}});
        return;
    }
    // The archive is whole, so the speed reads zero while the signature is fetched.
    speed_.store(0);
    DownloadOutcome outcome = FetchSignature(stop);
    if (stop.stop_requested()) return;
    outcome.archive = std::move(archive);
    if (events_.finished) events_.finished(outcome);
}

bool UpdateDownload::DownloadArchive(std::stop_token stop, int fd, std::string& detail) {
    // With attempts at zero or less the loop never runs, and false comes back with detail empty.
    for (int attempt_number = 1; attempt_number <= tuning_.attempts; ++attempt_number) {
        if (attempt_number > 1 && !PauseUnlessStopped(stop, tuning_.retry_pause)) return false;
        CurlEasy handle = NewCurlEasy();
        if (!handle) {
            detail = "libcurl gives no handle";
            return false;
        }
        Attempt attempt;
        attempt.stop = stop;
        attempt.fd = fd;
        // The resume point is the file's size: after 3,000,000 bytes, the next attempt asks from
        // byte 3,000,000 and appends the rest.
        attempt.offset = FileSize(fd);
        attempt.done = &done_;
        attempt.speed = &speed_;
        attempt.sample_bytes = attempt.offset;
        // Runs on every progress tick, but only the first known total is stored and reported;
        // size_reported_ is touched on this thread alone.
        attempt.on_total = [this](std::int64_t total) {
            if (size_reported_) return;
            size_reported_ = true;
            total_.store(total);
            if (events_.size_known) events_.size_known(total);
        };
        CURL* h = handle.get();
        const std::string address = AddressForCurl(address_);
        curl_easy_setopt(h, CURLOPT_URL, address.c_str());
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(tuning_.connect_timeout.count()));
        // Less than a byte a second for the idle time counts as a dropped
        // connection.
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // Whole seconds from milliseconds: 10000 gives 10, and 500 gives 0, which is raised to 1.
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME,
                         std::max(1L, static_cast<long>(tuning_.idle_timeout.count() / 1000)));
        curl_easy_setopt(h, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(attempt.offset));
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, WriteToFile);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &attempt);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &attempt);
        const CURLcode code = curl_easy_perform(h);
        // A stopped transfer ends with an abort code, and it returns here before that code could
        // be reported as a failure.
        if (stop.stop_requested()) return false;
        const std::int64_t have = FileSize(fd);
        done_.store(have);
        // Done when libcurl succeeded and either no total was ever reported or the file matches
        // it; with a total of 10,000,000 and 9,000,000 bytes in the file, another attempt follows.
        if (code == CURLE_OK && (total_.load() <= 0 || have == total_.load())) return true;
        if (attempt.write_failed) {
            detail = "the archive file cannot be written: " + path_;
            return false;
        }
        detail = code == CURLE_OK ? "the connection ended before the whole archive came" : curl_easy_strerror(code);
        // A server that cannot send a part of the file sends it again whole.
        if (code == CURLE_RANGE_ERROR && ftruncate(fd, 0) != 0) return false;
    }
    return false;
}

DownloadOutcome UpdateDownload::FetchSignature(std::stop_token stop) {
    CurlEasy handle = NewCurlEasy();
    // The outcome carries no archive here; Run adds it after this returns.
    if (!handle) return {DownloadStatus::kSignatureMissing, {}, "libcurl gives no handle"};
    const std::string address = AddressForCurl(address_ + ".sig");
    curl_easy_setopt(handle.get(), CURLOPT_URL, address.c_str());
    curl_easy_setopt(handle.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle.get(), CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(handle.get(), CURLOPT_FAILONERROR, 1L);
    TransferLimits limits;
    limits.connect = tuning_.connect_timeout;
    limits.idle = tuning_.idle_timeout;
    // The signature's body is capped at max_signature_bytes.
    limits.max_body_bytes = static_cast<std::size_t>(tuning_.max_signature_bytes);
    const TransferResult result = RunTransfer(handle.get(), limits, stop);
    const std::string error = TransferError(result, limits);
    if (!error.empty()) return {DownloadStatus::kSignatureMissing, {}, "signature: " + error};
    // The body's bytes go into the string as they came, with nothing trimmed.
    return {DownloadStatus::kComplete, std::string(result.body.begin(), result.body.end()), {}};
}

}  // namespace vidmora::updater
