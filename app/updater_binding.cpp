#include "app/updater_binding.h"

#include <cstdio>
#include <filesystem>

#include "app/main_window.h"
#include "platform/argv_launch.h"
#include "platform/event_loop.h"
#include "platform/files.h"
#include "platform/process.h"
#include "source/builtin_settings.h"
#include "source/user_settings.h"
#include "updater/updater_window.h"

namespace vidmora::app {

void RunUpdater(MainWindow& main) {
    if (!main.updateKey()) {
        // A build that trusts no key leaves the home data's announcement
        // alone; the user learns why once.
        static bool said = false;
        if (!said) {
            std::fprintf(stderr,
                         "vidmora: updates are off: this build trusts no update key "
                         "(VIDMORA_UPDATE_PUBLIC_KEY, or vidmora --update-key FILE)\n");
            said = true;
        }
        return;
    }
    platform::EventLoop* loop = platform::EventLoop::Current();
    if (!loop) return;
    // The caption names the home page's host: the companion server's, whose
    // HTTP side serves the start page.
    updater::UpdaterWindow window(*loop, Settings().serverAddress, &main.window());
    if (!window.ok()) return;

    updater::UpdaterHooks hooks;
    hooks.show_main_window = [&main](bool shown) {
        if (shown) {
            main.window().Show();
        } else {
            main.window().Hide();
        }
    };
    hooks.trusted_key = main.updateKey();
    hooks.launch = [](const std::vector<std::string>& argv) { return platform::LaunchDetached(argv); };
    hooks.end_program = [&main, loop] {
        // The player and every other copy of this program go, as the close
        // button does; this copy leaves its loop and ends in order, so that
        // nothing holds the executable when the script replaces it.
        main.player().KillPlayer();
        platform::EndProcessesByName(settings::kPlayerProcessName);
        platform::EndProcessesByName(std::filesystem::path(platform::ExecutablePath()).filename().string());
        loop->Quit(0);
    };
    window.RunModal(updater::MakeUpdatePaths(platform::ExecutablePath(), platform::DocumentsDirectory()),
                    std::move(hooks), main.state.home.versionInfo);
}

}  // namespace vidmora::app
