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
    data->clear();
    long offset = 0;
    for (;;) {
        Atom actual_type = None;
        int actual_format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* bytes = nullptr;
        if (XGetWindowProperty(display, window, property, offset, 1 << 16, False, AnyPropertyType,
                               &actual_type, &actual_format, &count, &remaining,
                               &bytes) != Success) {
            return false;
        }
        if (actual_type == None) {
            if (bytes) XFree(bytes);
            return false;
        }
        // Xlib hands 32-bit items as longs; text is 8-bit, atoms are read below.
        std::size_t unit = actual_format == 8 ? 1 : actual_format == 16 ? sizeof(short) : sizeof(long);
        data->append(reinterpret_cast<const char*>(bytes), count * unit);
        XFree(bytes);
        *type = actual_type;
        *format = actual_format;
        if (remaining == 0) break;
        offset += static_cast<long>(actual_format == 32 ? count : count * (actual_format / 8) / 4);
    }
    XDeleteProperty(display, window, property);
    return true;
}

// Latin-1 for the old STRING target: characters beyond it become "?".
std::string Utf8ToLatin1(const std::string& utf8) {
    std::u16string units = Utf8ToU16(utf8);
    std::string out;
    out.reserve(units.size());
    for (char16_t u : units) out.push_back(u < 0x100 ? static_cast<char>(u) : '?');
    return out;
}

std::string Latin1ToUtf8(const std::string& latin1) {
    std::u16string units;
    units.reserve(latin1.size());
    for (unsigned char c : latin1) units.push_back(c);
    return U16ToUtf8(units);
}

}  // namespace

Clipboard::Clipboard(Display* display) : display_(display) {
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    window_ = XCreateWindow(display_, DefaultRootWindow(display_), -10, -10, 1, 1, 0, 0, InputOnly,
                            CopyFromParent, CWEventMask, &attributes);
    clipboard_ = XInternAtom(display_, "CLIPBOARD", False);
    utf8_string_ = XInternAtom(display_, "UTF8_STRING", False);
    targets_ = XInternAtom(display_, "TARGETS", False);
    text_ = XInternAtom(display_, "TEXT", False);
    incr_ = XInternAtom(display_, "INCR", False);
    transfer_property_ = XInternAtom(display_, "VIDMORA_CLIPBOARD", False);
    timestamp_ = XInternAtom(display_, "TIMESTAMP", False);
}

Clipboard::~Clipboard() {
    if (owned_ && XGetSelectionOwner(display_, clipboard_) == window_) {
        XSetSelectionOwner(display_, clipboard_, None, owned_since_);
    }
    XDestroyWindow(display_, window_);
    XFlush(display_);
}

bool Clipboard::SetText(const std::string& gbk_text) {
    utf8_text_ = GbkToUtf8(gbk_text);
    owned_since_ = FetchServerTime(display_, window_);
    XSetSelectionOwner(display_, clipboard_, window_, owned_since_);
    owned_ = XGetSelectionOwner(display_, clipboard_) == window_;
    XFlush(display_);
    return owned_;
}

bool Clipboard::IsServeable(const XEvent& event) const {
    return (event.type == SelectionRequest && event.xselectionrequest.owner == window_) ||
           (event.type == SelectionClear && event.xselectionclear.window == window_);
}

bool Clipboard::HandleEvent(const XEvent& event) {
    if (event.type == SelectionRequest && event.xselectionrequest.owner == window_) {
        AnswerRequest(event.xselectionrequest);
        return true;
    }
    if (event.type == SelectionClear && event.xselectionclear.window == window_) {
        if (event.xselectionclear.selection == clipboard_) {
            owned_ = false;
            utf8_text_.clear();
        }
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

    const bool ours = owned_ && request.selection == clipboard_ &&
                      (request.time == CurrentTime || owned_since_ == CurrentTime ||
                       request.time >= owned_since_);
    // One request must fit in one property change; texts beyond that are not
    // offered rather than cut.
    const std::size_t max_bytes = static_cast<std::size_t>(XExtendedMaxRequestSize(display_) > 0
                                                               ? XExtendedMaxRequestSize(display_)
                                                               : XMaxRequestSize(display_)) * 4 - 64;
    XErrorTrap trap(display_);  // the requester may be gone before we answer
    if (ours) {
        if (request.target == targets_) {
            Atom offered[] = {targets_, timestamp_, utf8_string_, text_, XA_STRING};
            XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(offered), 5);
            reply.xselection.property = property;
        } else if (request.target == timestamp_) {
            long stamp = static_cast<long>(owned_since_);
            XChangeProperty(display_, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&stamp), 1);
            reply.xselection.property = property;
        } else if ((request.target == utf8_string_ || request.target == text_) &&
                   utf8_text_.size() <= max_bytes) {
            XChangeProperty(display_, request.requestor, property, utf8_string_, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(utf8_text_.data()),
                            static_cast<int>(utf8_text_.size()));
            reply.xselection.property = property;
        } else if (request.target == XA_STRING && utf8_text_.size() <= max_bytes) {
            std::string latin1 = Utf8ToLatin1(utf8_text_);
            XChangeProperty(display_, request.requestor, property, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(latin1.data()),
                            static_cast<int>(latin1.size()));
            reply.xselection.property = property;
        }
    }
    XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
    XFlush(display_);
}

Clipboard::Answer Clipboard::Convert(Atom target, std::chrono::milliseconds timeout, Atom* type,
                                     std::string* data) {
    XDeleteProperty(display_, window_, transfer_property_);
    XConvertSelection(display_, clipboard_, target, transfer_property_, window_, CurrentTime);
    XEvent event;
    const ::Window window = window_;
    auto is_answer = [window](const XEvent& e) {
        return e.type == SelectionNotify && e.xselection.requestor == window;
    };
    ServeWhileWaiting serving{[this](const XEvent& e) { return IsServeable(e); },
                              [this](const XEvent& e) { HandleEvent(e); }};
    if (!WaitForEvent(display_, is_answer, &event, timeout, &serving)) return Answer::kTimedOut;
    if (event.xselection.property == None) return Answer::kRefused;

    int format = 0;
    if (!ReadProperty(display_, window_, event.xselection.property, type, &format, data)) {
        return Answer::kRefused;
    }
    if (*type != incr_) return Answer::kGiven;

    // INCR: the owner sends the text in pieces, each after we deleted the
    // previous one; a piece of length zero ends it.
    std::string whole;
    const Atom property = event.xselection.property;
    for (;;) {
        auto is_piece = [window, property](const XEvent& e) {
            return e.type == PropertyNotify && e.xproperty.window == window &&
                   e.xproperty.atom == property && e.xproperty.state == PropertyNewValue;
        };
        if (!WaitForEvent(display_, is_piece, &event, timeout, &serving)) return Answer::kTimedOut;
        std::string piece;
        if (!ReadProperty(display_, window_, property, type, &format, &piece)) return Answer::kRefused;
        if (piece.empty()) break;
        whole += piece;
    }
    *data = std::move(whole);
    return Answer::kGiven;
}

std::string Clipboard::GetText(std::chrono::milliseconds timeout) {
    if (owned_) return Utf8ToGbkText(utf8_text_);
    if (XGetSelectionOwner(display_, clipboard_) == None) return {};
    Atom type = None;
    std::string data;
    Answer answer = Convert(utf8_string_, timeout, &type, &data);
    // An owner that knows no UTF8_STRING may still offer the old Latin-1 text.
    if (answer == Answer::kRefused) answer = Convert(XA_STRING, timeout, &type, &data);
    if (answer != Answer::kGiven) return {};
    return Utf8ToGbkText(type == XA_STRING ? Latin1ToUtf8(data) : data);
}

bool Clipboard::HasText(std::chrono::milliseconds timeout) {
    if (owned_) return !utf8_text_.empty();
    if (XGetSelectionOwner(display_, clipboard_) == None) return false;
    Atom type = None;
    std::string data;
    if (Convert(targets_, timeout, &type, &data) != Answer::kGiven || type != XA_ATOM) return false;
    const auto* atoms = reinterpret_cast<const long*>(data.data());
    const std::size_t count = data.size() / sizeof(long);
    for (std::size_t i = 0; i < count; ++i) {
        const Atom a = static_cast<Atom>(atoms[i]);
        if (a == utf8_string_ || a == XA_STRING || a == text_) return true;
    }
    return false;
}

}  // namespace vidmora::platform
