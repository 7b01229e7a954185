// The program `vidmora`: opens the display, starts the toolkit, builds the
// main window (which connects to the server and prepares the player) and
// runs the window loop until the window is gone. Its one optional argument
// is a link or a torrent file to play; when a copy runs already, the
// argument goes to that copy instead (single_instance.h). The settings file
// is read once at start (user_settings.h); when nothing answers on the
// server link, the window starts the server (server_autostart.h).
//
//   vidmora [--update-key FILE] [LINK | FILE.torrent]
//
// --update-key trusts the update key in FILE for this run, besides the key
// the build names (updater/update_signature.h); the tests and the demo pass
// the TEST key so.
#include <cstdio>
#include <string>

#include "app/app_art.h"
#include "app/main_window.h"
#include "app/single_instance.h"
#include "app/settings_file.h"
#include "app/start_link.h"
#include "base/broken_pipes.h"
#include "platform/display_connection.h"
#include "platform/event_loop.h"
#include "toolkit/core/resources.h"
#include "updater/update_signature.h"

int main(int argc, char** argv) {
    // A player that has ended must not take the program with it when the
    // next command is written to it.
    vidmora::IgnoreBrokenPipes();
    std::string link;
    vidmora::app::MainWindow::Options options;
    options.updateKey = vidmora::updater::BuiltInUpdateKey();
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--update-key") {
            std::string error;
            options.updateKey = i + 1 < argc ? vidmora::updater::ReadUpdateKeyFile(argv[++i], error) : std::nullopt;
            if (!options.updateKey) {
                std::fprintf(stderr, "vidmora: --update-key: %s\n", error.empty() ? "no file given" : error.c_str());
                return 2;
            }
        } else {
            link = argument;
        }
    }
    const std::string socket_path = vidmora::app::SingleInstanceSocketPath();
    if (vidmora::app::HandToRunningCopy(link, socket_path)) return 0;
    // Decoding the first pictures takes a worker beside the display's and
    // the fonts' start-up, which the first frame waits for anyway.
    vidmora::app::StartArt startArt;
    vidmora::platform::EventLoop loop;
    std::string error;
    auto display = vidmora::platform::DisplayConnection::Open(loop, &error);
    if (!display) {
        std::fprintf(stderr, "vidmora: %s\n", error.c_str());
        return 1;
    }
    vidmora::toolkit::ToolkitStartup();
    vidmora::app::ApplyUserSettings();
    options.startOwnServer = true;
    auto window = vidmora::app::MainWindow::Create(options);
    if (!window) {
        std::fprintf(stderr, "vidmora: the main window cannot be made\n");
        return 1;
    }
    auto instance = vidmora::app::SingleInstance::Claim(
        loop, [&window](const std::string& handed) { vidmora::app::OpenStartLink(*window, handed); }, socket_path);
    if (!link.empty()) loop.Post([&window, &link] { vidmora::app::OpenStartLink(*window, link); });
    int code = loop.Run();
    instance.reset();
    window.reset();
    return code;
}
