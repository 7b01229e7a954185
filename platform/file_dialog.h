// The open-file dialog: the desktop's own chooser, run as `zenity
// --file-selection` when zenity is installed. When it is not, the caller is
// told so (FileDialogOutcome::kNoDialog) and can offer a chooser of its own.
//
// Thread contract: UI thread. The call is modal like any open-file dialog: it
// returns when the chooser closes. The optional wait step runs while the
// chooser is open so that the caller's windows keep drawing.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vidmora::platform {

enum class FileDialogOutcome {
    kChosen,     // a file was chosen; its path is in `path`
    kCancelled,  // the user closed the chooser; `path` is empty
    kNoDialog,   // no chooser program is installed
};

struct OpenFileDialogResult {
    FileDialogOutcome outcome = FileDialogOutcome::kCancelled;
    // The chosen file's path as the file system spells it (UTF-8 bytes here),
    // ready to be opened; the empty text unless a file was chosen.
    std::string path;
};

// The zenity arguments (after the program itself) for a filter written the
// Windows way, in GBK: "description|pattern|description|pattern…", where a
// pattern may list several globs separated by ";". Every pair becomes one
// --file-filter argument "description | glob glob". Exposed for tests.
std::vector<std::string> ZenityFileSelectionArguments(const std::string& gbk_filter,
                                                      const std::string& gbk_title);

// Shows the chooser for one existing file. The title may be empty.
OpenFileDialogResult ShowOpenFileDialog(const std::string& gbk_filter,
                                        const std::string& gbk_title = {},
                                        const std::function<void()>& wait_step = nullptr);

}  // namespace vidmora::platform
