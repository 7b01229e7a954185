#include "platform/file_dialog.h"

#include "platform/argv_launch.h"
#include "platform/event_loop.h"
#include "text/encoding.h"
#include "text/text.h"

namespace vidmora::platform {

std::vector<std::string> ZenityFileSelectionArguments(const std::string& gbk_filter,
                                                      const std::string& gbk_title,
                                                      WindowHandle attach_to) {
    std::vector<std::string> args{"--file-selection"};
    if (attach_to) {
        args.push_back("--modal");
        args.push_back("--attach=" + std::to_string(attach_to));
    }
    if (!gbk_title.empty()) args.push_back("--title=" + GbkToUtf8(gbk_title));
    TextList parts = SplitText(gbk_filter, "|");
    for (std::size_t i = 1; i + 1 <= parts.Count(); i += 2) {
        std::string description = GbkToUtf8(parts.Item(i));
        std::string globs;
        for (const Text& glob : SplitText(parts.Item(i + 1), ";")) {
            if (glob.empty()) continue;
            if (!globs.empty()) globs += ' ';
            globs += GbkToUtf8(glob);
        }
        if (globs.empty()) continue;  // a description without a pattern filters nothing
        args.push_back("--file-filter=" + description + " | " + globs);
    }
    return args;
}

namespace {

OpenFileDialogResult RunChooser(const std::string& gbk_filter, const std::string& gbk_title,
                                WindowHandle attach_to, const std::function<void()>& wait_step) {
    OpenFileDialogResult result;
    auto zenity = FindOnPath("zenity");
    if (!zenity) {
        result.outcome = FileDialogOutcome::kNoDialog;
        return result;
    }
    std::vector<std::string> argv{*zenity};
    for (auto& a : ZenityFileSelectionArguments(gbk_filter, gbk_title, attach_to)) {
        argv.push_back(std::move(a));
    }
    CapturedRun run = RunAndCapture(argv, wait_step);
    if (run.exit_code != 0) return result;  // cancelled, timed out or failed: no file

    std::string path = std::move(run.standard_output);
    // zenity ends its answer with one line feed; a file name may itself end in
    // spaces, so nothing else is trimmed.
    if (!path.empty() && path.back() == '\n') path.pop_back();
    if (path.empty() || path.find('\n') != std::string::npos) return result;
    result.outcome = FileDialogOutcome::kChosen;
    result.path = std::move(path);
    return result;
}

}  // namespace

OpenFileDialogResult ShowOpenFileDialog(const std::string& gbk_filter,
                                        const std::string& gbk_title,
                                        const std::function<void()>& wait_step) {
    return RunChooser(gbk_filter, gbk_title, 0, wait_step);
}

OpenFileDialogResult ShowOpenFileDialog(Window& owner, const std::string& gbk_filter,
                                        const std::string& gbk_title) {
    Window* top = owner.TopLevel();
    const WindowHandle handle = top->Handle();
    const bool was_enabled = top->IsEnabled();
    if (was_enabled) top->Enable(false);
    EventLoop* loop = EventLoop::Current();
    OpenFileDialogResult result = RunChooser(gbk_filter, gbk_title, handle, [loop] {
        if (loop) loop->ProcessPending();
    });
    if (Window* again = Window::FromHandle(handle); again && was_enabled) again->Enable(true);
    return result;
}

}  // namespace vidmora::platform
