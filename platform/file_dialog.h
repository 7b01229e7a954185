// The open-file dialog: the desktop's own chooser, tried in this order: the
// XDG desktop portal on the session bus, `zenity --file-selection`, `kdialog
// --getopenfilename`. When none answers, the caller is told so
// (FileDialogOutcome::kNoDialog) and says what to install.
//
// Thread contract. RunOpenFileDialog blocks until the chooser closes: it is
// for a worker thread (or a test). OpenFileDialog belongs to the UI thread:
// it runs the chooser on a worker and hands the answer back through the UI
// loop, so the loop never waits for the user.
#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/window.h"
#include "platform/worker.h"

namespace vidmora::platform {

enum class FileDialogOutcome {
    kChosen,     // a file was chosen; its path is in `path`
    kCancelled,  // the user closed the chooser; `path` is empty
    kNoDialog,   // no chooser answers: no portal, no zenity, no kdialog
};

struct OpenFileDialogResult {
    FileDialogOutcome outcome = FileDialogOutcome::kCancelled;
    // The chosen file's path as the file system spells it (UTF-8 bytes here),
    // ready to be opened; the empty text unless a file was chosen.
    std::string path;
};

struct OpenFileDialogRequest {
    // Written the Windows way, in GBK: "description|pattern|description|
    // pattern…", where a pattern may list several globs separated by ";".
    std::string gbk_filter;
    std::string gbk_title;  // may be empty
    WindowHandle attach_to = 0;  // the chooser is kept above this window
};

// The zenity arguments (after the program itself): every filter pair becomes
// one --file-filter argument "description | glob glob". Exposed for tests.
std::vector<std::string> ZenityFileSelectionArguments(const std::string& gbk_filter,
                                                      const std::string& gbk_title,
                                                      WindowHandle attach_to = 0);
// The kdialog arguments: one filter argument of lines "glob glob|description".
std::vector<std::string> KdialogOpenFileArguments(const std::string& gbk_filter, const std::string& gbk_title,
                                                  WindowHandle attach_to = 0);

// Shows the first chooser that answers for one existing file and waits for
// it. A stop request closes the chooser (kCancelled).
OpenFileDialogResult RunOpenFileDialog(const OpenFileDialogRequest& request, std::stop_token stop = {});

// The chooser modal to a window, as a Windows file dialog is: it is kept
// above the owner's window, the owner takes no input while it is open, and
// the UI loop keeps running, so every window still draws, timers tick and
// posted work is done.
class OpenFileDialog {
public:
    using Done = std::function<void(const OpenFileDialogResult&)>;
    OpenFileDialog() = default;
    // Closes a chooser still open; its answer is dropped.
    ~OpenFileDialog();
    OpenFileDialog(const OpenFileDialog&) = delete;
    OpenFileDialog& operator=(const OpenFileDialog&) = delete;

    // Opens the chooser and returns at once; `done` runs on the UI thread
    // once it has closed, and the owner takes input again. While a chooser
    // is open another call does nothing and answers false.
    bool Open(Window& owner, const std::string& gbk_filter, const std::string& gbk_title, Done done);
    bool IsOpen() const { return open_; }

private:
    void Finish(WindowHandle owner, bool reenable);

    bool open_ = false;
    WindowHandle owner_ = 0;
    bool reenable_ = false;
    Done done_;
    // Last: it goes first, so no answer arrives while the rest is destroyed.
    SupersedingWorker worker_;
};

}  // namespace vidmora::platform
