// What the updater does, apart from how its window looks: it decides whether
// to download, keeps the window's texts and numbers, and on the download's
// end checks the signature, unpacks, writes and starts the replacement script
// and ends the program. The window (updater_window.h) shows what the session
// tells it; tests drive the session with a recording view.
//
// Thread contract: a session belongs to the UI thread. The download's events
// arrive on the download's thread and are posted to the UI thread for the
// session's lifetime (platform/ui_thread.h) before they touch the session; a
// session destroyed in the meantime drops them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui_thread.h"
#include "text/text.h"
#include "updater/replacement_script.h"
#include "updater/update_download.h"
#include "updater/update_signature.h"

namespace vidmora::updater {

// The status texts (UTF-8). The first three are the window's own; the others
// say why an update did not happen.
inline constexpr const char* kCheckingText = "正在进行程序版本检测......";
inline constexpr const char* kUpToDateText = "你的版本无需更新......";
inline constexpr const char* kUpdatingText = "版本正在更新......";
inline constexpr const char* kDownloadFailedText = "更新下载失败,请稍后再试......";
inline constexpr const char* kCheckFailedText = "更新文件未通过校验,已取消更新......";
inline constexpr const char* kCannotFinishText = "更新无法完成,已取消更新......";
inline constexpr const char* kPackageManagerText = "本程序由系统安装,请通过系统的软件包管理器更新......";

// Asked before anything is downloaded, beside the confirm button.
std::string ConfirmText(const std::string& version);
inline constexpr const char* kConfirmButtonText = "立即更新";

inline constexpr int kStatusParts = 4;

// What the window shows; the session calls it on the UI thread.
class UpdaterView {
public:
    virtual ~UpdaterView() = default;
    virtual void ShowStatus(const std::string& text) = 0;
    virtual void ShowStatusPart(int part, const std::string& text) = 0;
    virtual void ShowProgress(int position) = 0;
    // The one-second timer that calls UpdaterSession::Tick.
    virtual void SetTimerRunning(bool running) = 0;
    // The button that calls UpdaterSession::Confirm.
    virtual void ShowConfirmButton(bool shown) = 0;
};

// What the session asks of the program around it.
struct UpdaterHooks {
    std::function<void(bool shown)> show_main_window;
    // Starts the script, detached; false when it could not be started.
    std::function<bool(const std::vector<std::string>& argv)> launch;
    // Ends the program's processes, so the script can replace the executable.
    std::function<void()> end_program;
    DownloadTuning tuning;
    // The key updates must be signed with; without one nothing is
    // downloaded.
    std::optional<PublicKey> trusted_key;
};

// Whether the running executable at `path` may be replaced by this program:
// its folder must be writable, and it must not lie in a folder that the
// system's package manager keeps (/usr/bin, /bin, /usr/games), where a copy
// of our own would go behind the package manager's back.
bool CanReplaceExecutable(const std::string& path);

class UpdaterSession {
public:
    UpdaterSession(UpdaterView& view, UpdatePaths paths, UpdaterHooks hooks);
    ~UpdaterSession();
    UpdaterSession(const UpdaterSession&) = delete;
    UpdaterSession& operator=(const UpdaterSession&) = delete;

    // The window has been created: the main window is hidden and, when the
    // version record (version, address) names an address, the user is asked
    // whether to update; nothing is downloaded before Confirm.
    void Open(const TextList& version_info);
    // The user confirmed: the download starts.
    void Confirm();
    // Every second while downloading: speed, progress, bytes done.
    void Tick();
    // The user closed the window before the end: the download stops and the
    // main window comes back.
    void Close();

    const UpdatePaths& paths() const { return paths_; }
    std::int64_t download_total_bytes() const { return total_bytes_; }
    bool downloading() const { return download_ != nullptr; }
    bool awaiting_confirm() const { return !pending_.address.empty(); }

private:
    void OnSizeKnown(std::int64_t total);
    void OnFinished(const DownloadOutcome& outcome);
    void Fail(const char* text);
    // Posts `task` to the UI thread; it runs only while this session lives.
    void PostHere(std::function<void()> task);

    UpdaterView& view_;
    const UpdatePaths paths_;
    const UpdaterHooks hooks_;
    std::int64_t total_bytes_ = 0;
    UpdateClaim pending_;  // what Confirm downloads; the address is empty once started
    UpdateClaim claim_;    // what the download's signature must cover
    std::unique_ptr<UpdateDownload> download_;
    bool finished_ = false;
    // Posted tasks run only while the session lives.
    platform::Lifetime lifetime_;
};

}  // namespace vidmora::updater
