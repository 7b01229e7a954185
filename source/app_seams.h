// AppSeams: the few places where the source and playback subsystems reach
// up into the interface or across into each other. The application binds
// every callback when it builds the main window; tests bind what they watch.
// An unbound callback is skipped (getters give their empty value).
//
// Thread contract: every callback is called on the UI thread. A worker never
// reads the seams: it posts to the UI thread (platform/ui_thread.h), and the
// seams are called from there.
#pragma once

#include <filesystem>
#include <functional>

#include "text/text.h"

namespace vidmora {

struct AppSeams {
    // Notice popup.
    std::function<void(const Text&)> showNotice;
    std::function<void()> closeNotice;  // does nothing when none is shown

    // Link box, clipboard and the open-file dialog.
    std::function<Text()> linkBoxText;
    std::function<void(const Text&)> setLinkBoxText;
    // Reads the clipboard and returns at once; `arrived` runs later on the UI
    // thread with its text (empty when it holds none), never once the
    // window is gone.
    std::function<void(std::function<void(const Text&)> arrived)> requestClipboardText;
    // Opens the file chooser and returns at once; `chosen` runs later on the
    // UI thread with the chosen file, never when the chooser was cancelled.
    std::function<void(std::function<void(const std::filesystem::path&)> chosen)> chooseTorrentFile;

    // Quality button group: button 1 is the cache-mode button, buttons 2 to 4
    // play quality 1 to 3.
    std::function<void(int button, bool disabled)> setQualityButtonDisabled;
    // Button quality + 1 shows its highlighted picture order, the other two
    // quality buttons their plain order.
    std::function<void(int quality)> showQualityPictures;
    // The mode button's first picture set (false) or second (true).
    std::function<void(bool largeCache)> showCacheModePictures;

    // The two list views; current rows are 1-based, 0 for none.
    std::function<void(const TextList& names)> fillSubfileList;
    std::function<int()> subfileListCurrentRow;
    std::function<int()> resultListCurrentRow;

    // Panels and labels.
    std::function<void()> hideSourcePanel;
    std::function<void(const Text&)> setTimeLabelText;

    // Home data (the home screen's handler).
    std::function<void()> handleHomeData;

    // Source to playback: play quality 1 to 3 of the last play answer.
    std::function<void(int quality)> startPlaySession;
};

// Small helpers so call sites stay short and unbound seams are harmless.
template <typename F, typename... Args>
inline void Call(const F& f, Args&&... args) {
    if (f) f(std::forward<Args>(args)...);
}
template <typename R, typename F>
inline R Get(const F& f) {
    return f ? f() : R{};
}

}  // namespace vidmora
