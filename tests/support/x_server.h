// An X server of the test's own. Tests that move the real pointer, grab it,
// type through XTEST, own the clipboard or pose as a compositor must not share
// a display with tests running beside them (ctest runs several at once), so
// each starts its own Xvfb: no window manager, no compositor, and it dies
// with the test even when the test is killed on a time-out.
//
// Thread contract: the object belongs to the test's main thread.
#pragma once

#include <X11/Xlib.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "platform/display_connection.h"
#include "platform/event_loop.h"
#include "platform/process.h"
#include "tests/support/temp_dir.h"

namespace vidmora::platform::testing {

// A connection to the display $DISPLAY names (the X server the test run
// provides, shared with the tests before), for tests that need no server of
// their own. Such a server, started without -noreset, refuses connections
// for a moment while it resets after its last client left: this tries again
// for up to two seconds. Null, with the reason in *error, after that.
std::unique_ptr<DisplayConnection> OpenSharedDisplay(EventLoop& loop, std::string* error = nullptr);

// Gives the highest key code that has no symbols `syms` (the plain one
// first), as xdotool does to type a character no key carries, and waits for
// the server to have it. Connections read the new mapping once the server
// announces it; one opened afterwards sees it at once. 0 when every key code
// is taken.
KeyCode MapSpareKey(::Display* display, std::initializer_list<KeySym> syms);

class TestXServer {
public:
    TestXServer() = default;
    // Ends the server and gives $DISPLAY its old value back.
    ~TestXServer() = default;
    TestXServer(const TestXServer&) = delete;
    TestXServer& operator=(const TestXServer&) = delete;

    // Starts Xvfb with one screen of the given geometry and points $DISPLAY
    // at it, for the helper programs the test runs (xclip, xdotool). False
    // when Xvfb is missing or did not come up.
    bool Start(const std::string& screen = "1280x1024x24");
    bool Running() const { return !name_.empty(); }
    // ":N"; empty before Start.
    const std::string& Name() const { return name_; }
    // A new connection of the test's own (the other side of a selection or
    // a drag, the source of XTEST input); the caller closes it.
    ::Display* Connect() const;
    // The server process, for tests that take the server away on purpose.
    Process& process() { return process_; }

private:
    std::unique_ptr<vidmora::testing::EnvironmentGuard> display_;  // set once the server runs
    std::string name_;
    Process process_;
};

}  // namespace vidmora::platform::testing
