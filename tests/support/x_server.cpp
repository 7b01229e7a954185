/*
 * Starts a private Xvfb and learns its display number from a pipe on its standard output, then
 * points $DISPLAY at it. Also opens the shared display with retries and maps symbols onto a free
 * key code. Connect uses the private server after a successful Start, and $DISPLAY otherwise.
 */
#include "tests/support/x_server.h"

#include <fcntl.h>

#include "platform/path_lookup.h"
#include "tests/support/loopback.h"
#include "tests/support/poll_until.h"

namespace vidmora::platform::testing {

bool TestXServer::Start(const std::string& screen) {
    // A second call on a running server answers true without spawning, and a missing Xvfb answers
    // false.
    if (Running() || !FindOnPath("Xvfb")) return Running();
    auto pipe = Pipe::Create();
    if (!pipe) return false;
    // Xvfb reports every display number it found taken while searching.
    UniqueFd quiet(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    SpawnOptions options;
    options.stdout_fd = pipe->write.get();
    options.stderr_fd = quiet.get();
    options.die_with_parent = true;
    auto child = SpawnProcess({"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
                              options);
    // Closing the parent's copy of the write end lets read return 0 once the child is gone,
    // instead of blocking.
    pipe->write.reset();
    if (!child) return false;
    // The server writes its display number once it accepts connections.
    std::string number;
    // Reads until a newline arrives, waiting up to 10 seconds each time; output "99" and a newline
    // gives name ":99".
    while (number.find('\n') == std::string::npos &&
           vidmora::testing::WaitReadable(pipe->read.get(), std::chrono::seconds(10))) {
        char buffer[16];
        const ssize_t n = ::read(pipe->read.get(), buffer, sizeof buffer);
        if (n <= 0) break;
        number.append(buffer, static_cast<std::size_t>(n));
    }
    // Without a newline name_ stays empty, so Running stays false.
    if (number.find('\n') == std::string::npos) return false;
    number.resize(number.find('\n'));
    name_ = ":" + number;
    process_ = std::move(*child);
    // $DISPLAY is saved and changed only once the server is known to run.
    display_ = std::make_unique<vidmora::testing::EnvironmentGuard>("DISPLAY");
    display_->Set(name_);
    return true;
}

std::unique_ptr<DisplayConnection> OpenSharedDisplay(EventLoop& loop, std::string* error) {
    std::unique_ptr<DisplayConnection> display;
    // Each attempt overwrites display, and the last attempt's result, null or not, is returned.
    vidmora::testing::PollUntil([&] { return (display = DisplayConnection::Open(loop, error)) != nullptr; },
                                std::chrono::seconds(2));
    return display;
}

::Display* TestXServer::Connect() const { return XOpenDisplay(Running() ? name_.c_str() : nullptr); }

KeyCode MapSpareKey(::Display* display, std::initializer_list<KeySym> syms) {
    int min = 0, max = 0;
    XDisplayKeycodes(display, &min, &max);
    int per = 0;
    // map holds per symbols for each key code from min to max, one row after another.
    KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(min), max - min + 1, &per);
    KeyCode spare = 0;
    // Scans from the highest code down and stops at the first whose entries are all NoSymbol.
    for (int k = max; k >= min && !spare; --k) {
        bool empty = true;
        for (int i = 0; i < per; ++i) empty &= map[(k - min) * per + i] == NoSymbol;
        if (empty) spare = static_cast<KeyCode>(k);
    }
    XFree(map);
    if (!spare) return 0;
    // Puts all syms on that one key code; XSync waits for the server to apply the change.
    XChangeKeyboardMapping(display, spare, static_cast<int>(syms.size()), const_cast<KeySym*>(syms.begin()), 1);
    XSync(display, False);
    return spare;
}

}  // namespace vidmora::platform::testing
