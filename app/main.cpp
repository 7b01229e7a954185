// The program `vidmora`: opens the display, starts the toolkit, builds the
// main window (which connects to the server and prepares the player) and
// runs the window loop until the window is gone.
#include <cstdio>

#include "app/main_window.h"
#include "platform/display_connection.h"
#include "platform/event_loop.h"
#include "toolkit/core/resources.h"

int main() {
    vidmora::platform::EventLoop loop;
    std::string error;
    auto display = vidmora::platform::DisplayConnection::Open(loop, &error);
    if (!display) {
        std::fprintf(stderr, "vidmora: %s\n", error.c_str());
        return 1;
    }
    vidmora::toolkit::ToolkitStartup();
    auto window = vidmora::app::MainWindow::Create({});
    if (!window) {
        std::fprintf(stderr, "vidmora: the main window cannot be made\n");
        return 1;
    }
    int code = loop.Run();
    window.reset();
    return code;
}
