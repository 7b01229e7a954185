#include "platform/input_method.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ui_thread.h"
#include "platform/x11_internal.h"
#include "text/encoding.h"

namespace vidmora::platform {
namespace {

// The input method of one display connection and its input contexts, freed
// with the connection (see x11::ConnectionService).
struct InputMethodSession : x11::ConnectionService {
    explicit InputMethodSession(DisplayConnection::Impl&) {}
    ~InputMethodSession() override {
        // An open still running on its worker ends before the display goes.
        if (opener.joinable()) opener.join();
        if (opened.im) XCloseIM(opened.im);
        for (auto& [xid, ic] : contexts) XDestroyIC(ic);
        if (im) XCloseIM(im);
    }
    XIM im = nullptr;
    XIMStyle style = 0;
    std::map<::Window, XIC> contexts;  // by top-level X window
    bool routed = false;  // key text and events go through the input method

    // The X library's own input method, opened on a worker: `opened` is the
    // worker's until it has been joined.
    struct Opened {
        XIM im = nullptr;
        XIMStyle style = 0;
    } opened;
    std::jthread opener;
    std::vector<std::function<void()>> whenReady;
    Lifetime lifetime;  // the worker's answer is dropped once the session goes
};

InputMethodSession* Session() {
    InputMethodSession* s = x11::FindService<InputMethodSession>();
    return s && s->im ? s : nullptr;
}

// What the program chose per window, kept across connections: plain data.
struct InputMethodChoices {
    std::set<WindowHandle> disabled;              // windows with the input method off
    std::map<WindowHandle, std::string> results;  // finished compositions, GBK
};

InputMethodChoices& Choices() {
    static InputMethodChoices choices;
    return choices;
}

bool CodesetIsUtf8() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// Xutf8LookupString speaks the locale's multibyte encoding only when that is
// UTF-8; make sure it is.
void EnsureUtf8Locale() {
    std::setlocale(LC_CTYPE, "");
    if (CodesetIsUtf8() && XSupportsLocale()) return;
    std::setlocale(LC_CTYPE, "C.UTF-8");
}

XIMStyle ChooseStyle(XIM im) {
    XIMStyles* styles = nullptr;
    if (XGetIMValues(im, XNQueryInputStyle, &styles, nullptr) || !styles) return 0;
    XIMStyle chosen = 0;
    // The pre-edit stays in the input method's own window ("root" style);
    // failing that, none at all.
    const XIMStyle wanted[] = {XIMPreeditNothing | XIMStatusNothing,
                               XIMPreeditNothing | XIMStatusNone,
                               XIMPreeditNone | XIMStatusNone};
    for (XIMStyle w : wanted) {
        for (unsigned short i = 0; i < styles->count_styles && !chosen; ++i) {
            if (styles->supported_styles[i] == w) chosen = w;
        }
        if (chosen) break;
    }
    XFree(styles);
    return chosen;
}

Window* KeyTarget(XKeyEvent& e) {
    auto* c = x11::Connection();
    if (c->focus && c->focus->IsAlive()) return c->focus;
    return x11::FindWindow(e.window);
}

// The input context of a top-level window, made on first use.
XIC ContextFor(Window& window) {
    InputMethodSession* s = Session();
    if (!s) return nullptr;
    Window* top = window.TopLevel();
    const ::Window xid = x11::XidOf(*top);
    if (auto it = s->contexts.find(xid); it != s->contexts.end()) return it->second;
    XIC ic = XCreateIC(s->im, XNInputStyle, s->style, XNClientWindow, xid, XNFocusWindow, xid, nullptr);
    if (!ic) return nullptr;
    // The input method may need events the window does not select yet.
    long filter_events = 0;
    XGetICValues(ic, XNFilterEvents, &filter_events, nullptr);
    ::Display* d = x11::GetDisplay();
    XWindowAttributes attributes;
    if (filter_events && XGetWindowAttributes(d, xid, &attributes)) {
        XSelectInput(d, xid, attributes.your_event_mask | filter_events);
    }
    s->contexts[xid] = ic;
    return ic;
}

void SyncFocus(Window& window) {
    XIC ic = ContextFor(window);
    if (!ic) return;
    if (InputMethodEnabled(window)) {
        XSetICFocus(ic);
    } else {
        XUnsetICFocus(ic);
    }
}

// The text of a key press without an input method.
std::string PlainLookup(XKeyEvent& e, KeySym* keysym) {
    char buffer[32];
    const int n = XLookupString(&e, buffer, sizeof buffer, keysym, nullptr);
    // Dead keys compose only through the input method; alone they type nothing.
    if (*keysym >= 0xFE50 && *keysym <= 0xFE8F) return {};
    std::u16string units;
    for (int i = 0; i < n; ++i) units.push_back(static_cast<unsigned char>(buffer[i]));
    if (n == 0 && (*keysym & 0xFF000000) == 0x01000000 && (*keysym & 0xFFFFFF) < 0x10000) {
        units.push_back(static_cast<char16_t>(*keysym & 0xFFFF));
    }
    return U16ToUtf8(units);
}

// A composition is text the input method committed (it arrives on a key
// event of its own, with keycode 0), or more than a plain ASCII character.
bool IsComposition(const XKeyEvent& e, const std::string& utf8) {
    if (utf8.empty()) return false;
    if (e.keycode == 0) return true;
    return utf8.size() > 1 || static_cast<unsigned char>(utf8[0]) >= 0x80;
}

std::string LookupText(XKeyEvent& e, KeySym* keysym) {
    *keysym = NoSymbol;
    Window* target = KeyTarget(e);
    XIC ic = target ? ContextFor(*target) : nullptr;
    if (!ic || !InputMethodEnabled(*target)) return PlainLookup(e, keysym);

    std::vector<char> buffer(64);
    Status status = 0;
    int n = Xutf8LookupString(ic, &e, buffer.data(), static_cast<int>(buffer.size()), keysym, &status);
    if (status == XBufferOverflow) {
        buffer.resize(static_cast<std::size_t>(n) + 1);
        n = Xutf8LookupString(ic, &e, buffer.data(), static_cast<int>(buffer.size()), keysym, &status);
    }
    std::string utf8;
    if ((status == XLookupChars || status == XLookupBoth) && n > 0) utf8.assign(buffer.data(), n);
    if (!IsComposition(e, utf8)) return utf8;

    // Queue it and tell the window once; several commits before it reads
    // the queue come out together.
    std::string& pending = Choices().results[target->Handle()];
    const bool announce = pending.empty();
    pending += Utf8ToGbkText(utf8);
    if (announce) PostMessage(target->Handle(), WM_IME_COMPOSITION, 0, GCS_RESULTSTR);
    return {};
}

// The input method named by $XMODIFIERS ("@im=NAME"), or empty when it
// names none, or the X library's own ("none", "local").
std::string ConfiguredInputMethodServer() {
    const char* modifiers = std::getenv("XMODIFIERS");
    if (!modifiers) return {};
    const char* at = std::strstr(modifiers, "@im=");
    if (!at) return {};
    std::string name(at + 4);
    name = name.substr(0, name.find('@'));
    return name == "none" || name == "local" ? std::string() : name;
}

// Opens the X library's own input method (its compose tables): XOpenIM reads
// and parses them without a word to the server, so it may run off the UI
// thread (the connection was opened for threads).
InputMethodSession::Opened OpenLocalInputMethod(::Display* display) {
    InputMethodSession::Opened opened;
    opened.im = XOpenIM(display, nullptr, nullptr, nullptr);
    if (opened.im) {
        opened.style = ChooseStyle(opened.im);
        if (!opened.style) {
            XCloseIM(opened.im);
            opened.im = nullptr;
        }
    }
    return opened;
}

// Routes key text and the key and focus events through the session's input
// method, once it is known whether one opened.
void RouteThroughInputMethod(InputMethodSession& s) {
    s.routed = true;
    x11::SetTextLookup(LookupText);
    x11::AddRawEventFilter([](XEvent& e) {
        InputMethodSession* session = Session();
        if (!session) return false;
        InputMethodSession& st = *session;
        switch (e.type) {
            case KeyPress:
            case KeyRelease: {
                // Keys reported to a child window (the pointer is over it)
                // have not been through the top-level's input context yet.
                Window* target = KeyTarget(e.xkey);
                if (!target) return false;
                const ::Window top = x11::XidOf(*target->TopLevel());
                if (e.xkey.window == top || !st.contexts.count(top)) return false;
                return XFilterEvent(&e, top) == True;
            }
            case FocusIn:
                if (Window* w = x11::FindWindow(e.xfocus.window); w && !w->Parent()) {
                    Window* focus = x11::Connection()->focus;
                    SyncFocus(focus && focus->IsAlive() && focus->TopLevel() == w ? *focus : *w);
                }
                return false;
            case FocusOut:
                if (auto it = st.contexts.find(e.xfocus.window); it != st.contexts.end()) {
                    if (e.xfocus.detail != NotifyPointer) XUnsetICFocus(it->second);
                }
                return false;
            case DestroyNotify:
                if (auto it = st.contexts.find(e.xdestroywindow.window); it != st.contexts.end()) {
                    XDestroyIC(it->second);
                    st.contexts.erase(it);
                }
                return false;
            default:
                return false;
        }
    });
    // Focus moving between our windows inside one top-level window: each
    // window keeps its own on/off state.
    x11::AddDefaultProcedureHook(
        [](Window& window, Message message, WParam, LParam) -> std::optional<LResult> {
            if (message == WM_SETFOCUS && Session()) SyncFocus(window);
            return std::nullopt;
        });
}

// Takes the worker's input method into the session and routes through it;
// then tells those who waited for it.
void FinishLocalOpen(InputMethodSession& s) {
    if (s.routed || !s.opener.joinable()) return;
    s.opener.join();
    s.im = std::exchange(s.opened.im, nullptr);
    s.style = s.opened.style;
    RouteThroughInputMethod(s);
    for (auto& ready : std::exchange(s.whenReady, {}))
        if (ready) ready();
}

// Starts the session's input method: a configured server is asked here, on
// the UI thread (its protocol reads events of the connection); the X
// library's own is opened on a worker. Answers the session, or null without
// a connection.
InputMethodSession* BeginInstall() {
    auto* c = x11::Connection();
    if (!c || c->lost) return nullptr;
    if (auto* installed = x11::FindService<InputMethodSession>()) return installed;
    InputMethodSession& s = *x11::UseService<InputMethodSession>();

    EnsureUtf8Locale();
    if (!ConfiguredInputMethodServer().empty()) {
        XSetLocaleModifiers("");
        s.im = XOpenIM(c->display, nullptr, nullptr, nullptr);
        if (s.im) {
            s.style = ChooseStyle(s.im);
            if (!s.style) {
                XCloseIM(s.im);
                s.im = nullptr;
            }
        }
        if (s.im) {
            RouteThroughInputMethod(s);
            return &s;
        }
    }
    // No server configured, or it is not running: the built-in one.
    XSetLocaleModifiers("@im=none");
    ::Display* display = c->display;
    s.opener = std::jthread([&s, display, token = s.lifetime.Token()] {
        s.opened = OpenLocalInputMethod(display);
        PostToUi(token, [] {
            if (auto* session = x11::FindService<InputMethodSession>()) FinishLocalOpen(*session);
        });
    });
    return &s;
}

}  // namespace

bool InstallInputMethod() {
    InputMethodSession* s = BeginInstall();
    if (!s) return false;
    FinishLocalOpen(*s);
    return s->im != nullptr;
}

void InstallInputMethodSoon(std::function<void()> ready) {
    InputMethodSession* s = BeginInstall();
    if (!s) return;
    if (s->routed) {
        if (ready) ready();
        return;
    }
    s->whenReady.push_back(std::move(ready));
}

void SetInputMethodEnabled(Window& window, bool enabled) {
    InputMethodChoices& choices = Choices();
    if (enabled) {
        choices.disabled.erase(window.Handle());
    } else {
        choices.disabled.insert(window.Handle());
        choices.results.erase(window.Handle());
    }
    if (Session() && window.IsAlive()) SyncFocus(window);
}

bool InputMethodEnabled(const Window& window) { return !Choices().disabled.count(window.Handle()); }

std::string TakeCompositionResult(Window& window) {
    auto& results = Choices().results;
    auto it = results.find(window.Handle());
    if (it == results.end()) return {};
    std::string text = std::move(it->second);
    results.erase(it);
    return text;
}

void SetInputMethodSpot(Window& window, Point at) {
    XIC ic = ContextFor(window);
    if (!ic) return;
    // Input methods that place their candidate window themselves read the
    // spot as a hint; the built-in one ignores it.
    XPoint spot{static_cast<short>(at.x), static_cast<short>(at.y)};
    XVaNestedList attributes = XVaCreateNestedList(0, XNSpotLocation, &spot, nullptr);
    if (!attributes) return;
    XSetICValues(ic, XNPreeditAttributes, attributes, nullptr);
    XFree(attributes);
}

}  // namespace vidmora::platform
