// A private Xvfb for one test. Tests that move the real pointer, grab it, own
// the clipboard or pose as a compositor must not share a display with tests
// running in parallel, so each starts its own server (no window manager, no
// compositor) and points $DISPLAY at it for the helper programs it runs.
#pragma once

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/argv_launch.h"

namespace vidmora::platform::testing {

class OwnXServer {
public:
    OwnXServer() {
        auto xvfb = FindOnPath("Xvfb");
        if (!xvfb) throw std::runtime_error("Xvfb is not installed");
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe");
        std::vector<std::string> args{*xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                      "1280x1024x24", "-nolisten", "tcp", "-noreset"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // fork rather than posix_spawn: the server must die with the test
        // even when the test is killed on a time-out.
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::close(fds[0]);
            int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0) ::dup2(null, 2);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        if (pid_ < 0) {
            ::close(fds[0]);
            throw std::runtime_error("cannot start Xvfb");
        }
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (number.empty()) throw std::runtime_error("Xvfb gave no display number");
        name_ = ":" + number;
        ::setenv("DISPLAY", name_.c_str(), 1);
    }
    ~OwnXServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status;
            ::waitpid(pid_, &status, 0);
        }
    }
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;

    const std::string& Name() const { return name_; }
    // A new connection; the caller closes it.
    Display* Connect() const { return XOpenDisplay(name_.c_str()); }

private:
    pid_t pid_ = -1;
    std::string name_;
};

}  // namespace vidmora::platform::testing
