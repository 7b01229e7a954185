// The clipboard: the text of the X CLIPBOARD selection, both as its owner
// (answering other programs' requests for what we copied) and as a requester
// (reading what another program copied). Texts are GBK on our side and
// UTF-8 (UTF8_STRING) on the wire; the conversion happens here.
//
// The clipboard keeps a hidden window of its own on the connection. Events
// for that window must reach `HandleEvent` (the event loop offers it every
// raw event it does not know); requests that another program sends while we
// own the selection are answered there.
//
// Thread contract: UI thread only, the thread that owns the Display.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <string>

namespace vidmora::platform {

class Clipboard {
public:
    // How long a read waits for the owner's answer before it gives up.
    static constexpr std::chrono::milliseconds kDefaultTimeout{2000};

    explicit Clipboard(Display* display);
    ~Clipboard();
    Clipboard(const Clipboard&) = delete;
    Clipboard& operator=(const Clipboard&) = delete;

    // Puts a GBK text on the clipboard: we become the CLIPBOARD owner and
    // keep the text until another program takes the selection. Answers whether
    // the ownership was granted.
    bool SetText(const std::string& gbk_text);

    // The clipboard's text as GBK, or the empty text when nobody owns the
    // clipboard, the owner offers no text or does not answer within
    // `timeout`. Waits on the X connection; events for other windows stay
    // queued for the event loop.
    std::string GetText(std::chrono::milliseconds timeout = kDefaultTimeout);

    // Whether the clipboard holds text (its owner offers a text target).
    bool HasText(std::chrono::milliseconds timeout = kDefaultTimeout);

    // Whether we own the clipboard right now.
    bool Owned() const { return owned_; }

    // Serves selection requests and ownership loss for our window. Answers
    // true when the event was ours.
    bool HandleEvent(const XEvent& event);

    ::Window HelperWindow() const { return window_; }

private:
    void AnswerRequest(const XSelectionRequestEvent& request);
    bool IsServeable(const XEvent& event) const;
    enum class Answer { kGiven, kRefused, kTimedOut };
    // Runs one ConvertSelection and reads the answer (INCR transfers too).
    Answer Convert(Atom target, std::chrono::milliseconds timeout, Atom* type, std::string* data);

    Display* display_;
    ::Window window_ = 0;
    Atom clipboard_, utf8_string_, targets_, text_, incr_, transfer_property_, timestamp_;
    bool owned_ = false;
    Time owned_since_ = CurrentTime;
    std::string utf8_text_;
};

}  // namespace vidmora::platform
