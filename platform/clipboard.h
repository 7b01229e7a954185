// The X side of the clipboard, inside platform/ only (the layers above use
// clipboard_text.h): the text of the X CLIPBOARD selection, both as its owner
// (answering other programs' requests for what we copied) and as a requester
// (reading what another program copied). Texts are GBK on our side and
// UTF-8 (UTF8_STRING) on the wire; the conversion happens here.
//
// The clipboard keeps a hidden window of its own on the connection. Events
// for that window must reach `HandleEvent` (the event loop offers it every
// raw event it does not know); requests that another program sends while we
// own the selection are answered there, and the answers to our own reads
// arrive there: a read asks the owner and returns at once, and its handler
// gets the text when the owner has sent it (SelectionNotify, then the
// pieces of an INCR transfer). Whoever feeds the events also calls `Expire`
// once `Deadline` has passed, so that an owner that never answers ends the
// read with the empty text.
//
// Thread contract: UI thread only, the thread that owns the Display.
#pragma once

#include <X11/Xlib.h>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vidmora::platform {

class Clipboard {
public:
    using Clock = std::chrono::steady_clock;
    // How long a read waits for the owner's answer (and, in an INCR
    // transfer, for each next piece) before it gives up.
    static constexpr std::chrono::milliseconds kDefaultTimeout{2000};
    // Gets the clipboard's text as GBK; the empty text when nobody owns the
    // clipboard, the owner offers no text or stops answering in time.
    using TextHandler = std::function<void(std::string gbk_text)>;

    explicit Clipboard(Display* display);
    ~Clipboard();
    Clipboard(const Clipboard&) = delete;
    Clipboard& operator=(const Clipboard&) = delete;

    // Puts a GBK text on the clipboard: we become the CLIPBOARD owner and
    // keep the text until another program takes the selection. Answers whether
    // the ownership was granted.
    bool SetText(const std::string& gbk_text);

    // Reads the clipboard's text into `done`. When we own the clipboard the
    // text is ours and `done` runs before this returns; otherwise the owner
    // is asked and `done` runs from `HandleEvent` (or `Expire`) later. A read
    // asked for while another is on its way shares that one's answer;
    // handlers run in the order they were given.
    void RequestText(TextHandler done, std::chrono::milliseconds timeout = kDefaultTimeout);
    // When the read on its way gives up unless the owner answers first;
    // nothing when no read is on its way.
    std::optional<Clock::time_point> Deadline() const;
    // Ends a read whose deadline has passed by `now`: its handlers get the
    // empty text. Does nothing otherwise.
    void Expire(Clock::time_point now = Clock::now());

    // Whether the clipboard holds text (its owner offers a text target).
    // Waits on the X connection for the owner's answer; events for other
    // windows stay queued for the event loop.
    bool HasText(std::chrono::milliseconds timeout = kDefaultTimeout);

    // Whether we own the clipboard right now.
    bool Owned() const { return owned_; }

    // Serves selection requests and ownership loss for our window and takes
    // in the answers to our reads. Answers true when the event was ours.
    bool HandleEvent(const XEvent& event);

    ::Window HelperWindow() const { return window_; }

private:
    void AnswerRequest(const XSelectionRequestEvent& request);
    bool IsServeable(const XEvent& event) const;
    enum class Answer { kGiven, kRefused, kTimedOut };
    // Runs one ConvertSelection of the targets list and waits for the answer.
    Answer ConvertTargets(std::chrono::milliseconds timeout, Atom* type, std::string* data);

    // The read on its way: which target was asked for, and the INCR pieces
    // gathered so far once the owner sends it that way.
    struct Read {
        Atom target = None;
        Atom property = None;
        bool incremental = false;
        Atom type = None;  // of the INCR pieces
        std::string data;
        std::chrono::milliseconds timeout{};
        Clock::time_point deadline;
        std::vector<TextHandler> waiting;
    };
    void Ask(Atom target);
    bool TakeAnswer(const XSelectionEvent& answer);
    bool TakePiece(const XPropertyEvent& change);
    void Finish(const std::string& gbk_text);

    Display* display_;
    ::Window window_ = 0;
    Atom clipboard_, utf8_string_, targets_, text_, incr_, targets_property_, timestamp_;
    // Each read names the next of these for its answer, so that the late
    // answer to a read that gave up is not taken for the next one's.
    std::array<Atom, 4> transfer_properties_{};
    std::size_t next_property_ = 0;
    std::optional<Read> read_;
    bool owned_ = false;
    Time owned_since_ = CurrentTime;
    std::string utf8_text_;
};

}  // namespace vidmora::platform
