// Another program owning the clipboard, on its own X connection and thread:
// it answers every request for text after `delay` (a slow owner), or never
// (a silent one). For tests of reads that must not hold the UI loop.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/selection_reply.h"

namespace vidmora::testing {

class ClipboardOwner {
public:
    // Owns the clipboard of `display_name` once this returns; `delay` empty
    // means it never answers.
    ClipboardOwner(const std::string& display_name, std::string utf8_text,
                   std::optional<std::chrono::milliseconds> delay)
        : text_(std::move(utf8_text)), delay_(delay) {
        display_ = XOpenDisplay(display_name.c_str());
        if (!display_) return;
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
        XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
        XSync(display_, False);
        owning_ = XGetSelectionOwner(display_, clipboard_) == window_;
        thread_ = std::thread([this] { Serve(); });
    }
    ~ClipboardOwner() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (display_) XCloseDisplay(display_);
    }
    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;

    bool Owning() const { return owning_; }
    // How many requests it has answered.
    int Answered() const { return answered_; }

private:
    void Serve() {
        const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
        while (!stop_) {
            pollfd p{ConnectionNumber(display_), POLLIN, 0};
            ::poll(&p, 1, 20);
            while (!stop_ && XPending(display_)) {
                XEvent e;
                XNextEvent(display_, &e);
                if (e.type != SelectionRequest || !delay_) continue;
                const auto until = std::chrono::steady_clock::now() + *delay_;
                while (!stop_ && std::chrono::steady_clock::now() < until) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                const XSelectionRequestEvent& r = e.xselectionrequest;
                XEvent reply = vidmora::testing::SelectionReplyTo(r);
                if (r.target == utf8) {
                    XChangeProperty(display_, r.requestor, r.property, utf8, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(text_.data()),
                                    static_cast<int>(text_.size()));
                    reply.xselection.property = r.property;
                }
                XSendEvent(display_, r.requestor, False, NoEventMask, &reply);
                XFlush(display_);
                ++answered_;
            }
        }
    }

    std::string text_;
    std::optional<std::chrono::milliseconds> delay_;
    Display* display_ = nullptr;
    ::Window window_ = 0;
    Atom clipboard_ = None;
    bool owning_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<int> answered_{0};
    std::thread thread_;
};

}  // namespace vidmora::testing
