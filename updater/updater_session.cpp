/*
 * Drives one update from the question to the replacement. Open decides whether to offer a download
 * and keeps the offer in pending_. Confirm moves the offer into claim_ and starts UpdateDownload,
 * whose size and finish events come back through PostHere. Tick reads the progress once a second.
 * OnFinished checks the signature, unpacks, writes and launches the script, and ends the program.
 * Close stops a download that the user gives up, and finished_ makes Confirm and Close do nothing
 * once the script has been launched.
 */
#include "updater/updater_session.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "updater/safe_extract.h"
#include "updater/update_signature.h"
#include "updater/update_status.h"

namespace vidmora::updater {

bool CanReplaceExecutable(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // The folders are compared with equivalent, so another spelling or a link to one of them still
    // matches; an error, such as a missing folder, counts as no match.
    for (const char* kept : {"/usr/bin", "/bin", "/usr/games", "/usr/sbin"}) {
        std::error_code error;
        if (std::filesystem::equivalent(folder, kept, error)) return false;
    }
    // access tests the write permission of the process's real user on the folder itself, not on
    // the executable.
    return access(folder.c_str(), W_OK) == 0;
}

std::string ConfirmText(const std::string& version) { return "发现新版本 " + version + ",是否更新?"; }

UpdaterSession::UpdaterSession(UpdaterView& view, UpdatePaths paths, UpdaterHooks hooks)
    : view_(view), paths_(std::move(paths)), hooks_(std::move(hooks)) {}

// The download is released in the body, so it goes before lifetime_ and the other members, which
// member order alone would destroy first.
UpdaterSession::~UpdaterSession() { download_.reset(); }

void UpdaterSession::PostHere(std::function<void()> task) { platform::PostToUi(lifetime_.Token(), std::move(task)); }

void UpdaterSession::Open(const TextList& version_info) {
    // Items are counted from 1 here: the version is item 1 and the address is item 2. A shorter
    // record leaves them empty, and an empty address means the status stays "up to date".
    const std::string version = version_info.Count() >= 1 ? version_info.Item(1) : std::string();
    const std::string address = version_info.Count() >= 2 ? version_info.Item(2) : std::string();
    std::string status = kUpToDateText;
    if (!address.empty()) {
        if (!CanReplaceExecutable(paths_.own_executable)) {
            // A system-wide install: nothing is downloaded that could not be
            // put in place anyway.
            status = kPackageManagerText;
        } else if (!hooks_.trusted_key) {
            // No key, nothing could pass the check: nothing is downloaded.
            status = kCheckFailedText;
        } else {
            // A non-empty pending address is what awaiting_confirm reports and what Confirm
            // requires.
            pending_ = {version, address};
            status = ConfirmText(version);
            view_.ShowConfirmButton(true);
        }
    }
    view_.ShowStatus(status);
    hooks_.show_main_window(false);
}

void UpdaterSession::Confirm() {
    // A second click, a click during a download, or a click after the replacement has started does
    // nothing, so there is only ever one download.
    if (pending_.address.empty() || download_ || finished_) return;
    claim_ = std::move(pending_);
    // Reset explicitly, because a moved-from string is not guaranteed to be empty, and
    // awaiting_confirm reads the address.
    pending_ = {};
    view_.ShowConfirmButton(false);
    view_.ShowStatus(kUpdatingText);
    std::error_code ignored;
    // ExtractUpdateExecutable unpacks into this folder; any error in creating it is ignored here.
    std::filesystem::create_directories(paths_.documents_folder, ignored);
    view_.SetTimerRunning(true);
    DownloadEvents events;
    // Both events fire on the download's thread. They capture only this and post, so the session's
    // state is touched on the UI thread alone.
    events.size_known = [this](std::int64_t total) { PostHere([this, total] { OnSizeKnown(total); }); };
    events.finished = [this](const DownloadOutcome& outcome) { PostHere([this, outcome] { OnFinished(outcome); }); };
    download_ = std::make_unique<UpdateDownload>(claim_.address, paths_.archive, std::move(events), hooks_.tuning);
}

void UpdaterSession::OnSizeKnown(std::int64_t total) {
    // total_bytes_ stays 0 until this arrives, and ProgressPercent then gives 0.
    total_bytes_ = total;
    view_.ShowStatusPart(0, SizeText(total));
}

void UpdaterSession::Tick() {
    if (!download_) return;
    const std::int64_t done = download_->BytesDone();
    const int percent = ProgressPercent(done, total_bytes_);
    view_.ShowStatusPart(1, SpeedText(download_->BytesPerSecond()));
    view_.ShowProgress(percent);
    view_.ShowStatusPart(2, SizeText(done));
    view_.ShowStatusPart(3, PercentText(percent));
}

void UpdaterSession::Close() {
    if (finished_) return;
    download_.reset();
    pending_ = {};
    view_.ShowConfirmButton(false);
    view_.SetTimerRunning(false);
    hooks_.show_main_window(true);
}

void UpdaterSession::Fail(const char* text) {
    view_.ShowStatus(text);
    hooks_.show_main_window(true);
}

void UpdaterSession::OnFinished(const DownloadOutcome& outcome) {
    download_.reset();
    view_.SetTimerRunning(false);
    // All four parts and the bar are cleared, so a final status never sits beside stale figures.
    for (int part = 0; part < kStatusParts; ++part) view_.ShowStatusPart(part, "");
    view_.ShowProgress(0);

    if (outcome.status == DownloadStatus::kFailed) {
        // What came of a failed download is of no use to a later one.
        unlink(paths_.archive.c_str());
        return Fail(kDownloadFailedText);
    }
    // An archive that fails its check is neither unpacked nor kept. The
    // check and the unpacking read the file the download wrote through the
    // descriptor it wrote with: a file renamed over it is never read.
    const int archive_fd = outcome.archive && *outcome.archive ? outcome.archive->get() : -1;
    const bool signed_well =
        outcome.status == DownloadStatus::kComplete && archive_fd >= 0 && hooks_.trusted_key &&
        CheckArchiveSignature(archive_fd, claim_, outcome.signature, *hooks_.trusted_key) == SignatureCheck::kValid;
    // The || stops at the first failure, so only an archive whose signature checks is ever
    // unpacked.
    if (!signed_well ||
        ExtractUpdateExecutable(archive_fd, paths_.documents_folder) != ExtractResult::kExtracted) {
        unlink(paths_.archive.c_str());
        return Fail(kCheckFailedText);
    }
    {
        std::ofstream script(paths_.script, std::ios::binary | std::ios::trunc);
        script << ReplacementScriptText(paths_);
        // The inner scope closes the file before chmod and launch see it; a failed flush stops the
        // update here.
        if (!script.flush()) return Fail(kCannotFinishText);
    }
    // 0700 lets only the owner read, write and run the script.
    chmod(paths_.script.c_str(), 0700);
    if (!hooks_.launch(ReplacementScriptCommand(paths_))) return Fail(kCannotFinishText);
    // Set before end_program, so any later Close or Confirm on this session does nothing.
    finished_ = true;
    hooks_.end_program();
}

}  // namespace vidmora::updater
