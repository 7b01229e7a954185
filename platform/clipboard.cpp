/*
 * Holds the X CLIPBOARD selection through a hidden window, both serving it to others and reading
 * it from another owner. SetText takes ownership with a server timestamp, and AnswerRequest then
 * serves TARGETS, TIMESTAMP, UTF8_STRING/TEXT and Latin-1 STRING from utf8_text_ until a
 * SelectionClear arrives. A read lives in one Read record: Ask sends a ConvertSelection into one
 * of four rotating properties. HandleEvent routes the SelectionNotify to TakeAnswer and later
 * PropertyNotify events to TakePiece for INCR transfers, and Finish hands the GBK text to every
 * waiting handler. HasText alone blocks, waiting for the TARGETS answer while still serving
 * requests.
 */
#include "platform/clipboard.h"

#include <X11/Xatom.h>

#include <vector>

#include "platform/x_error_trap.h"
#include "platform/x_wait.h"
#include "text/encoding.h"

namespace vidmora::platform {
namespace {

// Reads a whole property, deleting it (which tells an INCR sender to go on).
bool ReadProperty(Display* display, ::Window window, Atom property, Atom* type, int* format,
                  std::string* data) {
    // The caller's string is emptied first, so data from an earlier call is never mixed into this
    // one.
    data->clear();
    long offset = 0;
    for (;;) {
        Atom actual_type = None;
        int actual_format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* bytes = nullptr;
        // Asks for at most 1<<16 32-bit units per round, starting at offset (also counted in
        // 32-bit units); remaining gives the bytes still left past this chunk.
        if (XGetWindowProperty(display, window, property, offset, 1 << 16, False, AnyPropertyType,
                               &actual_type, &actual_format, &count, &remaining,
                               &bytes) != Success) {
            return false;
        }
        // A property that is gone, for example one already read and deleted, reports type None and
        // the read fails.
        if (actual_type == None) {
            if (bytes) XFree(bytes);
            return false;
        }
        // Xlib hands 32-bit items as longs; text is 8-bit, atoms are read below.
        std::size_t unit = actual_format == 8 ? 1 : actual_format == 16 ? sizeof(short) : sizeof(long);
        // Format-32 data comes as an array of long, so count*sizeof(long) bytes are kept: three
        // atoms on a 64-bit system give 24 bytes, which HasText walks as longs again.
        data->append(reinterpret_cast<const char*>(bytes), count * unit);
        XFree(bytes);
        *type = actual_type;
        *format = actual_format;
        if (remaining == 0) break;
        // The next offset is in 32-bit units: 300 items of format 32 advance it by 300, and 8000
        // bytes of format 8 advance it by 8000*1/4 = 2000.
        offset += static_cast<long>(actual_format == 32 ? count : count * (actual_format / 8) / 4);
    }
    // The property is deleted only after every chunk has been fetched, so a multi-chunk read never
    // loses its tail.
    XDeleteProperty(display, window, property);
    return true;
}

// Latin-1 for the old STRING target: characters beyond it become "?".
std::string Utf8ToLatin1(const std::string& utf8) {
    std::u16string units = Utf8ToU16(utf8);
    std::string out;
    out.reserve(units.size());
    // Goes through UTF-16 so each unit is judged alone: é (U+00E9) stays byte 0xE9, while a
    // character outside Latin-1 becomes '?', and a surrogate pair becomes two.
    for (char16_t u : units) out.push_back(u < 0x100 ? static_cast<char>(u) : '?');
    return out;
}

std::string Latin1ToUtf8(const std::string& latin1) {
    std::u16string units;
    units.reserve(latin1.size());
    // Each byte is taken as its own code point from U+0000 to U+00FF, so byte 0xE9 comes out as é
    // in the UTF-8 result.
    for (unsigned char c : latin1) units.push_back(c);
    return U16ToUtf8(units);
}

}  // namespace

Clipboard::Clipboard(Display* display) : display_(display) {
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    // The input-only 1x1 window at -10,-10 never shows; it owns the selection and receives
    // replies, and PropertyChangeMask brings the PropertyNotify events that TakePiece needs for
    // INCR pieces.
    window_ = XCreateWindow(display_, DefaultRootWindow(display_), -10, -10, 1, 1, 0, 0, InputOnly,
                            CopyFromParent, CWEventMask, &attributes);
    clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
    utf8_string_ = XInternAtom(display_, "UTF8_STRING", False);
    targets_ = XInternAtom(display_, "TARGETS", False);
    text_ = XInternAtom(display_, "TEXT", False);
    incr_ = XInternAtom(display_, "INCR", False);
    char* names[] = {const_cast<char*>("VIDMORA_CLIPBOARD_0"), const_cast<char*>("VIDMORA_CLIPBOARD_1"),
                     const_cast<char*>("VIDMORA_CLIPBOARD_2"), const_cast<char*>("VIDMORA_CLIPBOARD_3")};
    // Interns the four per-read answer properties in one round trip; the names array holds exactly
    // as many as transfer_properties_.
    XInternAtoms(display_, names, static_cast<int>(transfer_properties_.size()), False, transfer_properties_.data());
    targets_property_ = XInternAtom(display_, "VIDMORA_TARGETS", False);
    timestamp_ = XInternAtom(display_, "TIMESTAMP", False);
}

Clipboard::~Clipboard() {
    // The selection is given up only if this window still owns it, and with the time it was taken,
    // so another program's ownership is left alone.
    if (owned_ && XGetSelectionOwner(display_, clipboard_) == window_) {
        XSetSelectionOwner(display_, clipboard_, None, owned_since_);
    }
    XDestroyWindow(display_, window_);
    XFlush(display_);
}

bool Clipboard::SetText(const std::string& gbk_text) {
    // The text is kept as UTF-8, the form from which every target is served.
    utf8_text_ = GbkToUtf8(gbk_text);
    // owned_since_ is reused as the TIMESTAMP answer and to refuse requests made before this
    // ownership began.
    owned_since_ = FetchServerTime(display_, window_);
    XSetSelectionOwner(display_, clipboard_, window_, owned_since_);
    // The server may refuse the ownership, so it is read back rather than assumed.
    owned_ = XGetSelectionOwner(display_, clipboard_) == window_;
    XFlush(display_);
    return owned_;
}

bool Clipboard::IsServeable(const XEvent& event) const {
    // Only other programs' requests and the loss of our ownership qualify; ConvertTargets hands
    // just these to HandleEvent while it waits.
    return (event.type == SelectionRequest && event.xselectionrequest.owner == window_) ||
           (event.type == SelectionClear && event.xselectionclear.window == window_);
}

bool Clipboard::HandleEvent(const XEvent& event) {
    if (event.type == SelectionRequest && event.xselectionrequest.owner == window_) {
        AnswerRequest(event.xselectionrequest);
        return true;
    }
    if (event.type == SelectionClear && event.xselectionclear.window == window_) {
        // A clear for some other selection on this window is still reported as ours, but it
        // changes nothing.
        if (event.xselectionclear.selection == clipboard_) {
            owned_ = false;
            // The copied text is dropped along with the ownership, so later RequestText calls ask
            // the new owner.
            utf8_text_.clear();
        }
        return true;
    }
    if (event.type == SelectionNotify && event.xselection.requestor == window_) {
        TakeAnswer(event.xselection);
        return true;
    }
    if (event.type == PropertyNotify && event.xproperty.window == window_) {
        TakePiece(event.xproperty);
        return true;
    }
    return false;
}

void Clipboard::AnswerRequest(const XSelectionRequestEvent& request) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = display_;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;
    // Obsolete requesters name no property: the target's name serves.
    const Atom property = request.property != None ? request.property : request.target;

    // A request is served only while we own CLIPBOARD and, when both times are known, only if it
    // was made at or after owned_since_; an older request gets the refusal.
    const bool ours = owned_ && request.selection == clipboard_ &&
                      (request.time == CurrentTime || owned_since_ == CurrentTime ||
                       request.time >= owned_since_);
    // One request must fit in one property change; texts beyond that are not
    // offered rather than cut.
    const std::size_t max_bytes = static_cast<std::size_t>(XExtendedMaxRequestSize(display_) > 0
                                                               ? XExtendedMaxRequestSize(display_)
                                                               : XMaxRequestSize(display_)) * 4 - 64;
    XErrorTrap trap(display_);  // the requester may be gone before we answer
    // With a plain maximum of 65535 units, max_bytes is 65535*4-64 = 262076; a UTF8_STRING, TEXT
    // or STRING request for a longer text falls through and is refused.
    if (ours) {
        if (request.target == targets_) {
            // Five targets are listed; TEXT is answered with UTF8_STRING data below.
            Atom offered[] = {targets_, timestamp_, utf8_string_, text_, XA_STRING};
            XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(offered), 5);
            reply.xselection.property = property;
        } else if (request.target == timestamp_) {
            // Xlib takes format-32 data as longs, hence a long even for this single value.
            long stamp = static_cast<long>(owned_since_);
            XChangeProperty(display_, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&stamp), 1);
            reply.xselection.property = property;
        } else if ((request.target == utf8_string_ || request.target == text_) &&
                   utf8_text_.size() <= max_bytes) {
            // TEXT is answered with type UTF8_STRING, so the requester sees which encoding it got.
            XChangeProperty(display_, request.requestor, property, utf8_string_, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(utf8_text_.data()),
                            static_cast<int>(utf8_text_.size()));
            reply.xselection.property = property;
        } else if (request.target == XA_STRING && utf8_text_.size() <= max_bytes) {
            // Characters beyond Latin-1 reach the requester as '?'.
            std::string latin1 = Utf8ToLatin1(utf8_text_);
            XChangeProperty(display_, request.requestor, property, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(latin1.data()),
                            static_cast<int>(latin1.size()));
            reply.xselection.property = property;
        }
    }
    // The reply is sent in every case: property None is how a refusal, an unknown target or a
    // too-long text reaches the requester.
    XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
    XFlush(display_);
}

Clipboard::Answer Clipboard::ConvertTargets(std::chrono::milliseconds timeout, Atom* type, std::string* data) {
    // Clearing the property first keeps an old list from being read as this answer.
    XDeleteProperty(display_, window_, targets_property_);
    XConvertSelection(display_, clipboard_, targets_, targets_property_, window_, CurrentTime);
    XEvent event;
    const ::Window window = window_;
    const Atom targets = targets_;
    // Only this answer: a text read on its way gets its own from the loop.
    auto is_answer = [window, targets](const XEvent& e) {
        return e.type == SelectionNotify && e.xselection.requestor == window && e.xselection.target == targets;
    };
    ServeWhileWaiting serving{[this](const XEvent& e) { return IsServeable(e); },
                              [this](const XEvent& e) { HandleEvent(e); }};
    // While waiting, other programs' requests for our selection are still answered, so they are
    // not held up for our timeout.
    if (!WaitForEvent(display_, is_answer, &event, timeout, &serving)) return Answer::kTimedOut;
    // Property None means the owner gave no TARGETS answer.
    if (event.xselection.property == None) return Answer::kRefused;
    int format = 0;
    if (!ReadProperty(display_, window_, event.xselection.property, type, &format, data)) return Answer::kRefused;
    return Answer::kGiven;
}

void Clipboard::RequestText(TextHandler done, std::chrono::milliseconds timeout) {
    // A read already on its way only gains another handler: no second ConvertSelection is sent,
    // and this call's timeout is ignored.
    if (read_) {
        read_->waiting.push_back(std::move(done));
        return;
    }
    // Our own text needs no round trip.
    if (owned_) {
        // The handler runs before RequestText returns, with the text converted back to GBK.
        done(Utf8ToGbkText(utf8_text_));
        return;
    }
    read_.emplace();
    read_->timeout = timeout;
    read_->waiting.push_back(std::move(done));
    // Nobody owning the clipboard is answered by the server itself, at once.
    Ask(utf8_string_);
}

void Clipboard::Ask(Atom target) {
    read_->target = target;
    // Rotates through the four properties: reads one to five use _0, _1, _2, _3 and then _0 again,
    // so a late answer to an abandoned read names a different property than the read after it.
    read_->property = transfer_properties_[next_property_++ % transfer_properties_.size()];
    read_->incremental = false;
    read_->type = None;
    read_->data.clear();
    // Each ask gets a full timeout, so the fallback to STRING after a refusal does not inherit the
    // time the first ask already used.
    read_->deadline = Clock::now() + read_->timeout;
    // Deleted before asking, so no leftover value is taken as this answer.
    XDeleteProperty(display_, window_, read_->property);
    XConvertSelection(display_, clipboard_, target, read_->property, window_, CurrentTime);
    XFlush(display_);
}

std::optional<Clipboard::Clock::time_point> Clipboard::Deadline() const {
    if (!read_) return std::nullopt;
    return read_->deadline;
}

void Clipboard::Expire(Clock::time_point now) {
    // The handlers get the empty text, the same as after a refusal.
    if (read_ && now >= read_->deadline) Finish({});
}

bool Clipboard::TakeAnswer(const XSelectionEvent& answer) {
    // Answers to a read that already gave up, or to the targets query, are
    // not this read's.
    const bool ours = read_ && !read_->incremental && answer.selection == clipboard_ &&
                      answer.target == read_->target &&
                      (answer.property == read_->property || answer.property == None);
    // An answer that is not this read's may still have left data on our window, so its property is
    // deleted; the targets property is spared because ConvertTargets reads it itself.
    if (!ours) {
        if (answer.property != None && answer.property != targets_property_) {
            XDeleteProperty(display_, window_, answer.property);
        }
        return false;
    }
    if (answer.property == None) {
        // An owner that knows no UTF8_STRING may still offer the old Latin-1 text.
        if (read_->target == utf8_string_) {
            // The STRING retry is a new ask with a fresh property and deadline; a refusal of
            // STRING ends the read with the empty text.
            Ask(XA_STRING);
        } else {
            Finish({});
        }
        return true;
    }
    Atom type = None;
    int format = 0;
    std::string data;
    // If the property is already gone between the notify and this read, the read ends with the
    // empty text.
    if (!ReadProperty(display_, window_, answer.property, &type, &format, &data)) {
        Finish({});
        return true;
    }
    if (type == incr_) {
        // INCR: the owner sends the text in pieces, each after we deleted the
        // previous one (reading deletes); a piece of length zero ends it.
        read_->incremental = true;
        // From here each piece, rather than the whole text, must arrive within the timeout.
        read_->deadline = Clock::now() + read_->timeout;
        // Flushes the delete done by ReadProperty, so the owner sees it now and starts sending.
        XFlush(display_);
        return true;
    }
    // A STRING answer is Latin-1 and is widened to UTF-8 first; any other type is taken as UTF-8.
    Finish(Utf8ToGbkText(type == XA_STRING ? Latin1ToUtf8(data) : data));
    return true;
}

bool Clipboard::TakePiece(const XPropertyEvent& change) {
    // Only new values of the current INCR read's property count; the delete notices caused by our
    // own reads come as PropertyDelete and are skipped.
    if (!read_ || !read_->incremental || change.atom != read_->property || change.state != PropertyNewValue) {
        return false;
    }
    Atom type = None;
    int format = 0;
    std::string piece;
    if (!ReadProperty(display_, window_, read_->property, &type, &format, &piece)) {
        // Already read: a piece may announce itself twice.
        return true;
    }
    // Flushes the delete so the owner sends the next piece.
    XFlush(display_);
    if (!piece.empty()) {
        // The type of the latest non-empty piece decides how the whole text is decoded.
        read_->type = type;
        read_->data += piece;
        read_->deadline = Clock::now() + read_->timeout;
        return true;
    }
    // The gathered text is moved out because Finish resets read_, which destroys it.
    const std::string whole = std::move(read_->data);
    Finish(Utf8ToGbkText(read_->type == XA_STRING ? Latin1ToUtf8(whole) : whole));
    return true;
}

void Clipboard::Finish(const std::string& gbk_text) {
    // The handlers may start the next read.
    std::vector<TextHandler> waiting = std::move(read_->waiting);
    read_.reset();
    // Handlers run in the order they were added, each getting the same text.
    for (TextHandler& done : waiting) done(gbk_text);
}

bool Clipboard::HasText(std::chrono::milliseconds timeout) {
    // Our own text needs no query, and an empty copy counts as no text.
    if (owned_) return !utf8_text_.empty();
    // With no owner there is nothing to ask, so no round trip is made.
    if (XGetSelectionOwner(display_, clipboard_) == None) return false;
    Atom type = None;
    std::string data;
    // Only an answer of type ATOM is read as a target list.
    if (ConvertTargets(timeout, &type, &data) != Answer::kGiven || type != XA_ATOM) return false;
    // The data holds one long per atom, as ReadProperty stored the format-32 items.
    const auto* atoms = reinterpret_cast<const long*>(data.data());
    const std::size_t count = data.size() / sizeof(long);
    for (std::size_t i = 0; i < count; ++i) {
        const Atom a = static_cast<Atom>(atoms[i]);
        // TEXT, UTF8_STRING or STRING each count as text; every other target is skipped.
        if (a == utf8_string_ || a == XA_STRING || a == text_) return true;
    }
    return false;
}

}  // namespace vidmora::platform
