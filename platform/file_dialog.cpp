/*
 * Shows a chooser for one file to open. The Windows-style filter is parsed into description and
 * glob pairs, which become a portal request, zenity arguments or kdialog arguments.
 * RunOpenFileDialog tries the portal, then zenity, then kdialog from the PATH, and turns the first
 * answer into an OpenFileDialogResult. OpenFileDialog disables the owner's top-level window and
 * runs that search on its worker. Back on the UI thread, it re-enables the owner and then hands
 * the result to the caller's callback.
 */
#include "platform/file_dialog.h"

#include "platform/argv_launch.h"
#include "platform/portal_file_chooser.h"
#include "platform/ui_thread.h"
#include "text/encoding.h"
#include "text/text.h"

namespace vidmora::platform {
namespace {

struct Filter {
    std::string description;  // UTF-8
    std::vector<std::string> globs;
};

// The pairs of a filter written the Windows way; a description without a
// pattern filters nothing and is left out.
std::vector<Filter> ParseFilter(const std::string& gbk_filter) {
    std::vector<Filter> filters;
    TextList parts = SplitText(gbk_filter, "|");
    // Pairs are read as items i and i + 1 for i = 1, 3, 5… while both exist:
    // "Video|*.mp4;*.mkv|All" has three items, so only Video with *.mp4 and *.mkv is kept.
    for (std::size_t i = 1; i + 1 <= parts.Count(); i += 2) {
        Filter f{GbkToUtf8(parts.Item(i)), {}};
        // Empty pieces, as from the trailing ";" of "*.mp4;", are skipped, and a pair left with no
        // globs is dropped below.
        for (const Text& glob : SplitText(parts.Item(i + 1), ";"))
            if (!glob.empty()) f.globs.push_back(GbkToUtf8(glob));
        if (!f.globs.empty()) filters.push_back(std::move(f));
    }
    return filters;
}

// Space-separated, the form both helpers take: {"*.mp4", "*.mkv"} gives "*.mp4 *.mkv".
std::string JoinGlobs(const std::vector<std::string>& globs) {
    std::string joined;
    for (const std::string& glob : globs) {
        if (!joined.empty()) joined += ' ';
        joined += glob;
    }
    return joined;
}

// zenity and kdialog both answer the chosen path and one line feed, and
// exit 0; anything else is no file.
OpenFileDialogResult ChosenPathOf(CapturedRun run) {
    OpenFileDialogResult result;
    if (run.exit_code != 0) return result;  // cancelled, stopped or failed: no file
    std::string path = std::move(run.standard_output);
    // A file name may itself end in spaces, so nothing else is trimmed.
    if (!path.empty() && path.back() == '\n') path.pop_back();
    // Empty output, or output of several lines, is not one path and stays kCancelled.
    if (path.empty() || path.find('\n') != std::string::npos) return result;
    result.outcome = FileDialogOutcome::kChosen;
    result.path = std::move(path);
    return result;
}

}  // namespace

std::vector<std::string> ZenityFileSelectionArguments(const std::string& gbk_filter,
                                                      const std::string& gbk_title,
                                                      WindowHandle attach_to) {
    std::vector<std::string> args{"--file-selection"};
    if (attach_to) {
        args.push_back("--modal");
        args.push_back("--attach=" + std::to_string(attach_to));
    }
    if (!gbk_title.empty()) args.push_back("--title=" + GbkToUtf8(gbk_title));
    for (const Filter& f : ParseFilter(gbk_filter))
        args.push_back("--file-filter=" + f.description + " | " + JoinGlobs(f.globs));
    return args;
}

std::vector<std::string> KdialogOpenFileArguments(const std::string& gbk_filter, const std::string& gbk_title,
                                                  WindowHandle attach_to) {
    // ":vidmora" starts in the folder this program's chooser used last.
    std::string filter;
    for (const Filter& f : ParseFilter(gbk_filter)) {
        if (!filter.empty()) filter += '\n';
        filter += JoinGlobs(f.globs) + "|" + f.description;
    }
    // The filter follows the start folder as a positional argument, ahead of the options, and is
    // left out when no pair survived parsing.
    std::vector<std::string> args{"--getopenfilename", ":vidmora"};
    if (!filter.empty()) args.push_back(filter);
    if (!gbk_title.empty()) args.push_back("--title=" + GbkToUtf8(gbk_title));
    if (attach_to) args.push_back("--attach=" + std::to_string(attach_to));
    return args;
}

OpenFileDialogResult RunOpenFileDialog(const OpenFileDialogRequest& request, std::stop_token stop) {
    PortalOpenFileRequest portal{GbkToUtf8(request.gbk_title), {}, request.attach_to};
    for (Filter& f : ParseFilter(request.gbk_filter)) portal.filters.push_back({f.description, std::move(f.globs)});
    // A portal answer, chosen or cancelled, is final; an empty optional means no portal answered,
    // so the helper programs are tried next.
    if (auto answer = RunPortalOpenFile(portal, stop)) {
        OpenFileDialogResult result;
        if (answer->chosen) {
            result.outcome = FileDialogOutcome::kChosen;
            result.path = std::move(answer->path);
        }
        return result;
    }
    // A stop during the portal attempt answers kCancelled without starting a helper program.
    if (stop.stop_requested()) return {};
    if (auto zenity = FindOnPath("zenity")) {
        std::vector<std::string> argv{*zenity};
        for (auto& a : ZenityFileSelectionArguments(request.gbk_filter, request.gbk_title, request.attach_to))
            argv.push_back(std::move(a));
        return ChosenPathOf(RunAndCapture(argv, stop));
    }
    if (auto kdialog = FindOnPath("kdialog")) {
        std::vector<std::string> argv{*kdialog};
        for (auto& a : KdialogOpenFileArguments(request.gbk_filter, request.gbk_title, request.attach_to))
            argv.push_back(std::move(a));
        return ChosenPathOf(RunAndCapture(argv, stop));
    }
    return {FileDialogOutcome::kNoDialog, {}};
}

OpenFileDialog::~OpenFileDialog() {
    worker_.Stop();
    // The worker is stopped first; the answer that would have run Finish is gone, so the owner is
    // re-enabled here.
    if (open_) Finish(owner_, reenable_);
}

bool OpenFileDialog::Open(Window& owner, const std::string& gbk_filter, const std::string& gbk_title, Done done) {
    if (open_) return false;
    Window* top = owner.TopLevel();
    owner_ = top->Handle();
    // Remembers whether the top-level was enabled, so Finish re-enables only a window this dialog
    // disabled.
    reenable_ = top->IsEnabled();
    if (reenable_) top->Enable(false);
    open_ = true;
    done_ = std::move(done);
    OpenFileDialogRequest request{gbk_filter, gbk_title, owner_};
    // The answer is applied only while this dialog is the worker's owner:
    // the worker goes with it and drops what comes later.
    worker_.Start([this, request](std::stop_token stop, Lifetime::Weak job) {
        OpenFileDialogResult result = RunOpenFileDialog(request, stop);
        PostToUi(job, [this, result = std::move(result)] {
            // done_ is moved out and open_ cleared before the callback runs, so the callback may
            // call Open again without replacing the function that is running.
            Done done = std::move(done_);
            Finish(owner_, reenable_);
            if (done) done(result);
        });
    });
    return true;
}

void OpenFileDialog::Finish(WindowHandle owner, bool reenable) {
    open_ = false;
    // The owner is found again by handle, so a window destroyed while the chooser was open is
    // skipped.
    if (Window* again = Window::FromHandle(owner); again && reenable) again->Enable(true);
}

}  // namespace vidmora::platform
