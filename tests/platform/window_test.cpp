// Windows, messages from real X events, capture and leave tracking.

#include "tests/support/ui_fixture.h"

#include <X11/keysym.h>

#include <atomic>
#include <thread>

#include "platform/input.h"

namespace vidmora::platform::testing {
namespace {

using ::testing::ElementsAre;

// Shown waits for the first WM_PAINT, so tests start with a mapped, painted window at screen (100,
// 100), 300 × 200.
class WindowTest : public UiTest {
 protected:
  // A visible top-level window at (100, 100), 300 x 200.
  Window* Shown(Recorder& recorder, bool double_clicks = false) {
    WindowOptions o;
    o.bounds = {100, 100, 300, 200};
    o.visible = true;
    o.double_clicks = double_clicks;
    Window* w = MakeWindow(o, &recorder);
    // EXPECT rather than ASSERT: the window is returned even if no paint arrives, and the test
    // goes on.
    EXPECT_TRUE(RunUntil([&] { return recorder.Count(WM_PAINT) > 0; }));
    return w;
  }
};

TEST_F(WindowTest, CreationSendsCreateSizeMoveThenPaintsTheExposedArea) {
  Recorder& r = NewRecorder();
  Window* w = Shown(r);
  ASSERT_GE(r.log.size(), 3u);
  EXPECT_EQ(r.log[0].message, WM_CREATE);
  EXPECT_EQ(r.log[1].message, WM_SIZE);
  // WM_SIZE carries the client width in the low part of lparam and the height in the high part.
  EXPECT_EQ(XFromLParam(r.log[1].lparam), 300);
  EXPECT_EQ(YFromLParam(r.log[1].lparam), 200);
  EXPECT_EQ(r.log[2].message, WM_MOVE);
  EXPECT_EQ(r.paint_areas.front(), (Rect{0, 0, 300, 200}));
  EXPECT_NE(w->Handle(), 0u);
  // FromHandle maps a handle back to the same Window object while it is registered.
  EXPECT_EQ(Window::FromHandle(w->Handle()), w);
}

TEST_F(WindowTest, ResizeFromCodeSendsSizeAtOnceAndOnlyOnce) {
  Recorder& r = NewRecorder();
  Window* w = Shown(r);
  const int before = r.Count(WM_SIZE);
  // WM_SIZE is sent synchronously from Resize. The server's later ConfigureNotify for the same
  // size must not add a second one.
  w->Resize(400, 250);
  EXPECT_EQ(r.Count(WM_SIZE), before + 1);  // before the call returns
  EXPECT_EQ(w->ClientSize(), (Size{400, 250}));
  w->Resize(500, 260);
  Settle();  // the server's confirmations of both resizes add nothing
  EXPECT_EQ(r.Count(WM_SIZE), before + 2);
  EXPECT_EQ(w->ClientSize(), (Size{500, 260}));
}

TEST_F(WindowTest, InvalidAreasAreJoinedIntoOnePaint) {
  Recorder& r = NewRecorder();
  Window* w = Shown(r);
  r.paint_areas.clear();
  w->Invalidate({10, 10, 20, 20});
  w->Invalidate({50, 40, 10, 10});
  ASSERT_TRUE(RunUntil([&] { return !r.paint_areas.empty(); }));
  PumpFor(std::chrono::milliseconds(30));
  ASSERT_EQ(r.paint_areas.size(), 1u);
  // {10,10,20,20} spans x 10..29 and {50,40,10,10} spans x 50..59, y 40..49. Their bounding box is
  // x 10..59 and y 10..49, which is {10, 10, 50, 40}.
  EXPECT_EQ(r.paint_areas[0], (Rect{10, 10, 50, 40}));
}

TEST_F(WindowTest, ClicksGiveDownAndUpWithClientCoordinates) {
  Recorder& r = NewRecorder();
  Shown(r);
  MovePointer(130, 150);
  // Button 1 is the left button and button 3 the right.
  Click(1);
  Click(3);
  ASSERT_TRUE(RunUntil([&] { return r.Count(WM_RBUTTONUP) == 1; }));
  EXPECT_THAT(r.Only({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP}),
              ElementsAre(WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP));
  const Received* down = r.Last(WM_LBUTTONDOWN);
  // Screen (130, 150) minus the window origin (100, 100) gives client (30, 50).
  EXPECT_EQ(XFromLParam(down->lparam), 30);
  EXPECT_EQ(YFromLParam(down->lparam), 50);
  EXPECT_TRUE(down->wparam & MK_LBUTTON);
  // On the up message the left button is already released, so MK_LBUTTON is clear.
  EXPECT_FALSE(r.Last(WM_LBUTTONUP)->wparam & MK_LBUTTON);
}

TEST_F(WindowTest, DoubleClickNeedsTheWindowsConsentAQuickSecondPressAndAShortDistance) {
  struct Case {
    const char* name;
    bool double_clicks;
    int pause_ms;
    int second_dx;
    int expected_doubles;
  } cases[] = {
      {"quick second click", true, 0, 0, 1},
      {"slow second click", true, 650, 0, 0},
      {"second click too far", true, 0, 10, 0},
      {"window without double clicks", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder& r = NewRecorder();
    Window* w = Shown(r, c.double_clicks);
    MovePointer(150, 150);
    Click();
    if (c.pause_ms) std::this_thread::sleep_for(std::chrono::milliseconds(c.pause_ms));
    MovePointer(150 + c.second_dx, 150);
    Click();
    ASSERT_TRUE(RunUntil([&] { return r.Count(WM_LBUTTONUP) == 2; }));
    EXPECT_EQ(r.Count(WM_LBUTTONDBLCLK), c.expected_doubles);
    // A double click replaces the second WM_LBUTTONDOWN, so down messages equal 2 minus the double
    // clicks.
    EXPECT_EQ(r.Count(WM_LBUTTONDOWN), 2 - c.expected_doubles);
    // Each case's window is destroyed so the next case's clicks reach only its own new window.
    w->Destroy();
    Settle();
  }
}

TEST_F(WindowTest, ThirdQuickClickIsAPressAgain) {
  Recorder& r = NewRecorder();
  Shown(r, true);
  MovePointer(150, 150);
  Click();
  Click();
  Click();
  ASSERT_TRUE(RunUntil([&] { return r.Count(WM_LBUTTONUP) == 3; }));
  EXPECT_THAT(r.Only({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}),
              ElementsAre(WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN));
}

TEST_F(WindowTest, WheelGivesSignedNotchesAndScreenCoordinates) {
  Recorder& r = NewRecorder();
  Shown(r);
  MovePointer(120, 130);
  // Buttons 4 and 5 are wheel up and down, reported as +120 and -120 per notch.
  Click(4);
  Click(5);
  ASSERT_TRUE(RunUntil([&] { return r.Count(WM_MOUSEWHEEL) == 2; }));
  std::vector<int> deltas;
  for (const auto& m : r.log) {
    if (m.message == WM_MOUSEWHEEL) {
      deltas.push_back(WheelDeltaFromWParam(m.wparam));
      // Wheel messages carry screen coordinates: x is 120, not the client x 20.
      EXPECT_EQ(XFromLParam(m.lparam), 120);
    }
  }
  EXPECT_THAT(deltas, ElementsAre(120, -120));
}

TEST_F(WindowTest, LeaveIsReportedOnceAfterTrackingIsArmed) {
  Recorder& r = NewRecorder();
  Window* w = Shown(r);
  MovePointer(150, 150);
  ASSERT_TRUE(RunUntil([&] { return r.Count(WM_MOUSEMOVE) > 0; }));
  MovePointer(600, 600);  // not armed: nothing
  MovePointer(150, 150);
  Settle();
  EXPECT_EQ(r.Count(WM_MOUSELEAVE), 0);

  // Tracking is one-shot. It reports one WM_MOUSELEAVE and then disarms itself, so later exits
  // stay silent until it is armed again.
  w->TrackMouseLeave();
  EXPECT_TRUE(w->MouseLeaveTracked());
  MovePointer(600, 600);
  ASSERT_TRUE(RunUntil([&] { return r.Count(WM_MOUSELEAVE) == 1; }));
  MovePointer(150, 150);
  MovePointer(600, 600);
  Settle();
  EXPECT_EQ(r.Count(WM_MOUSELEAVE), 1);
  EXPECT_FALSE(w->MouseLeaveTracked());
}

TEST_F(WindowTest, ArmingLeaveTrackingWhileOutsideReportsAtOnce) {
  Recorder& r = NewRecorder();
  Window* w = Shown(r);
  MovePointer(700, 700);
  w->TrackMouseLeave();
  // If the pointer is already outside when tracking is armed, the leave is reported without
  // waiting for a move.
  ASSERT_TRUE(RunUntil([&] { return r.Count(WM_MOUSELEAVE) == 1; }));
}

TEST_F(WindowTest, EnteringAChildWindowLeavesTheParent) {
  Recorder& parent_log = NewRecorder();
  Recorder& child_log = NewRecorder();
  Window* parent = Shown(parent_log);
  WindowOptions o;
  o.parent = parent;
  o.bounds = {100, 50, 100, 100};
  o.visible = true;
  MakeWindow(o, &child_log);
  Settle();
  MovePointer(110, 110);
  ASSERT_TRUE(RunUntil([&] { return parent_log.Count(WM_MOUSEMOVE) > 0; }));
  parent->TrackMouseLeave();
  // The child's screen origin is (200, 150), so pointer (250, 200) is client (50, 50) in the
  // child. Entering the child counts as leaving the parent.
  MovePointer(250, 200);  // inside the child
  ASSERT_TRUE(RunUntil([&] { return child_log.Count(WM_MOUSEMOVE) > 0; }));
  EXPECT_EQ(parent_log.Count(WM_MOUSELEAVE), 1);
  const Received* move = child_log.Last(WM_MOUSEMOVE);
  EXPECT_EQ(XFromLParam(move->lparam), 50);
  EXPECT_EQ(YFromLParam(move->lparam), 50);
}

TEST_F(WindowTest, CaptureKeepsDeliveringOutsideTheWindowInItsCoordinates) {
  Recorder& r = NewRecorder();
  Window* w = Shown(r);
  MovePointer(150, 150);
  Settle();
  w->TrackMouseLeave();
  SetCapture(w);
  EXPECT_EQ(GetCapture(), w);
  // While captured, moves outside the window still arrive in client coordinates: (700, 500)
  // becomes (600, 400).
  MovePointer(700, 500);
  ASSERT_TRUE(RunUntil([&] {
    const Received* m = r.Last(WM_MOUSEMOVE);
    return m && XFromLParam(m->lparam) == 600;
  }));
  EXPECT_EQ(YFromLParam(r.Last(WM_MOUSEMOVE)->lparam), 400);
  Click();
  ASSERT_TRUE(RunUntil([&] { return r.Count(WM_LBUTTONUP) == 1; }));
  // The pending leave is held while capture lasts. It is delivered once ReleaseCapture ends
  // capture, and WM_CAPTURECHANGED is sent exactly once.
  EXPECT_EQ(r.Count(WM_MOUSELEAVE), 0);  // held back while captured
  ReleaseCapture();
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(r.Count(WM_CAPTURECHANGED), 1);
  ASSERT_TRUE(RunUntil([&] { return r.Count(WM_MOUSELEAVE) == 1; }));
  r.log.clear();
  MovePointer(710, 510);
  Settle();
  // With capture gone and the pointer outside, moves reach the window no more.
  EXPECT_EQ(r.Count(WM_MOUSEMOVE), 0);
}

TEST_F(WindowTest, NonClientHitTestTurnsPressesIntoNonClientPresses) {
  Recorder& r = NewRecorder();
  Window* w = Shown(r);
  // Subclass as the main window does: the two leftmost columns are a border.
  auto old = std::make_shared<WindowProcedure>();
  *old = w->SetProcedure([old](Window& win, Message m, WParam wp, LParam lp) -> LResult {
    // The pointer is at screen x 101 and the window at 100, so 1 < 2 and the press hits the border
    // as HTLEFT. The shared pointer lets the lambda call the procedure that SetProcedure returns
    // after it is installed.
    if (m == WM_NCHITTEST && XFromLParam(lp) - win.ScreenRect().x < 2) return HTLEFT;
    return (*old)(win, m, wp, lp);
  });
  MovePointer(101, 150);
  Click();
  MovePointer(150, 150);
  Click();
  ASSERT_TRUE(RunUntil([&] { return r.Count(WM_LBUTTONUP) >= 1; }));
  const Received* nc = r.Last(WM_NCLBUTTONDOWN);
  ASSERT_NE(nc, nullptr);
  // A border press arrives as WM_NCLBUTTONDOWN with the hit code in wparam. The second click, at x
  // 150, stays a client press.
  EXPECT_EQ(static_cast<LResult>(nc->wparam), HTLEFT);
  EXPECT_EQ(XFromLParam(nc->lparam), 101);  // screen coordinates
  EXPECT_EQ(r.Count(WM_LBUTTONDOWN), 1);
}

TEST_F(WindowTest, DestroyReachesChildrenAfterTheParentAndForgetsTheHandles) {
  std::vector<std::pair<WindowHandle, Message>> order;
  auto logger = [&order](Window& w, Message m, WParam wp, LParam lp) -> LResult {
    if (m == WM_DESTROY) order.push_back({w.Handle(), m});
    return DefaultWindowProcedure(w, m, wp, lp);
  };
  WindowOptions o;
  o.procedure = logger;
  Window* parent = MakeWindow(o);
  o.parent = parent;
  Window* child = MakeWindow(o);
  const WindowHandle ph = parent->Handle(), ch = child->Handle();
  // Send runs synchronously, so both WM_DESTROY messages are logged before it returns: parent
  // first, then child.
  parent->Send(WM_CLOSE);  // the default procedure destroys the window
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0].first, ph);
  EXPECT_EQ(order[1].first, ch);
  EXPECT_EQ(Window::FromHandle(ph), nullptr);
  EXPECT_EQ(Window::FromHandle(ch), nullptr);
  // The child object remains reachable but reports itself dead, and neither handle resolves any
  // more.
  EXPECT_FALSE(child->IsAlive());
  Settle();
}

TEST_F(WindowTest, ReplacedProcedureCanCallThePreviousOne) {
  Recorder& r = NewRecorder();
  Window* w = MakeWindow({}, &r);
  int seen = 0;
  WindowProcedure previous = w->SetProcedure(
      [&](Window& win, Message m, WParam wp, LParam lp) -> LResult {
        // WM_USER + 1 is answered without calling previous, so the recorder never sees it until
        // the old procedure is put back.
        if (m == WM_USER + 1) return 42;
        ++seen;
        // previous is captured by reference. It is assigned before any Send, so it is valid
        // whenever the lambda runs.
        return previous(win, m, wp, lp);
      });
  EXPECT_EQ(w->Send(WM_USER + 1), 42);
  w->Send(WM_USER + 2, 7, 8);
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(r.Last(WM_USER + 2)->wparam, 7u);
  w->SetProcedure(previous);
  w->Send(WM_USER + 1);
  EXPECT_EQ(r.Count(WM_USER + 1), 1);
}

TEST_F(WindowTest, PropertiesByName) {
  Window* w = MakeWindow({});
  EXPECT_FALSE(w->Property("Ex_Wnd_Control"));
  w->SetProperty("Ex_Wnd_Control", 77);
  EXPECT_EQ(w->Property("Ex_Wnd_Control"), 77);
  EXPECT_TRUE(w->RemoveProperty("Ex_Wnd_Control"));
  // RemoveProperty reports whether there was something to remove, so removing twice returns false
  // the second time.
  EXPECT_FALSE(w->RemoveProperty("Ex_Wnd_Control"));
}

TEST_F(WindowTest, DeleteWindowRequestBecomesClose) {
  Recorder& r = NewRecorder();
  Window* w = Shown(r);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = x11::XidOf(*w);
  e.xclient.message_type = XInternAtom(Dpy(), "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  // This is the message a window manager sends for a close request. The window turns it into
  // WM_CLOSE, and the default handling then destroys it.
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(Dpy(), "WM_DELETE_WINDOW", False));
  XSendEvent(Dpy(), x11::XidOf(*w), False, 0, &e);
  ASSERT_TRUE(RunUntil([&] { return r.Count(WM_CLOSE) == 1; }));
  EXPECT_FALSE(w->IsAlive());
}

}  // namespace
}  // namespace vidmora::platform::testing

namespace vidmora::platform::testing {
namespace {

// The XSETTINGS blob a settings daemon publishes, little-endian, with a
// string setting before the two integers we read.
std::string SettingsBlob(int time_ms, int distance) {
  // Layout: byte-order byte (0 for little-endian) and three pad bytes, serial, count, then each
  // setting. A setting is a type byte, a pad byte, a 16-bit name length, the name padded to 4
  // bytes, a change serial and the value.
  std::string b;
  auto card32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
  };
  auto name = [&](std::uint8_t type, const std::string& n) {
    b.push_back(static_cast<char>(type));
    b.push_back(0);
    b.push_back(static_cast<char>(n.size()));
    b.push_back(static_cast<char>(n.size() >> 8));
    b += n;
    // Pads the name to a multiple of 4 bytes: the 13-byte "Net/ThemeName" gets 3 zero bytes, while
    // a name whose length is a multiple of 4 gets none.
    b.append((4 - n.size() % 4) % 4, '\0');
    card32(0);  // last change serial
  };
  b += std::string("\0\0\0\0", 4);  // little-endian, padding
  card32(1);                          // serial
  card32(3);                          // settings
  name(1, "Net/ThemeName");
  // A string value is its CARD32 length followed by its bytes; the zero after the 7 bytes pads
  // them to 8.
  card32(7);
  b += "Adwaita";
  b.push_back(0);
  name(0, "Net/DoubleClickTime");
  card32(static_cast<std::uint32_t>(time_ms));
  name(0, "Net/DoubleClickDistance");
  card32(static_cast<std::uint32_t>(distance));
  return b;
}

TEST_F(WindowTest, DoubleClickLimitsComeFromTheDesktopSettings) {
  // Before any settings owner appears, the limits are 500 ms and 4 pixels.
  EXPECT_EQ(display_->DoubleClickTimeMs(), 500u);
  EXPECT_EQ(display_->DoubleClickDistance(), 4);
  ::Window owner = XCreateSimpleWindow(Dpy(), DefaultRootWindow(Dpy()), 0, 0, 1, 1, 0, 0, 0);
  Atom settings = XInternAtom(Dpy(), "_XSETTINGS_SETTINGS", False);
  std::string blob = SettingsBlob(1000, 8);
  XChangeProperty(Dpy(), owner, settings, settings, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(blob.data()), static_cast<int>(blob.size()));
  XSetSelectionOwner(Dpy(), XInternAtom(Dpy(), "_XSETTINGS_S0", False), owner, CurrentTime);
  XSync(Dpy(), False);
  x11::ReadDesktopDoubleClickSettings(*x11::Connection());
  EXPECT_EQ(display_->DoubleClickTimeMs(), 1000u);
  EXPECT_EQ(display_->DoubleClickDistance(), 8);

  // A second click after 650 ms is now quick enough.
  Recorder& r = NewRecorder();
  Shown(r, true);
  MovePointer(150, 150);
  Click();
  std::this_thread::sleep_for(std::chrono::milliseconds(650));
  // After the new settings, a 650 ms pause and a 6-pixel move are both within 1000 ms and 8
  // pixels.
  MovePointer(156, 150);
  Click();
  ASSERT_TRUE(RunUntil([&] { return r.Count(WM_LBUTTONUP) == 2; }));
  EXPECT_EQ(r.Count(WM_LBUTTONDBLCLK), 1);

  // A truncated blob changes nothing.
  blob.resize(30);
  XChangeProperty(Dpy(), owner, settings, settings, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(blob.data()), static_cast<int>(blob.size()));
  XSync(Dpy(), False);
  // Putting the defaults back first shows that the truncated read leaves them alone instead of
  // bringing back 1000.
  display_->SetDoubleClickLimits(500, 4);
  x11::ReadDesktopDoubleClickSettings(*x11::Connection());
  EXPECT_EQ(display_->DoubleClickTimeMs(), 500u);
  // Destroying the owner window ends its hold on the settings selection.
  XDestroyWindow(Dpy(), owner);
}

}  // namespace
}  // namespace vidmora::platform::testing

namespace vidmora::platform::testing {
namespace {

TEST_F(WindowTest, ArgbWindowsGetA32BitVisual) {
  XVisualInfo info;
  // The test is skipped on servers that offer no 32-bit TrueColor visual.
  if (!XMatchVisualInfo(Dpy(), DefaultScreen(Dpy()), 32, TrueColor, &info)) {
    GTEST_SKIP() << "this X server has no 32-bit visual";
  }
  WindowOptions o;
  o.argb_visual = true;
  o.visible = true;
  Window* w = MakeWindow(o);
  WindowOptions plain;
  plain.parent = w;
  plain.visible = true;
  Window* child = MakeWindow(plain);  // an opaque child inside it still works
  Settle();
  XWindowAttributes attrs;
  ASSERT_TRUE(XGetWindowAttributes(Dpy(), x11::XidOf(*w), &attrs));
  EXPECT_EQ(attrs.depth, 32);
  ASSERT_TRUE(XGetWindowAttributes(Dpy(), x11::XidOf(*child), &attrs));
  // A child created without argb_visual gets the screen's default depth inside the 32-bit parent.
  EXPECT_EQ(attrs.depth, DefaultDepth(Dpy(), DefaultScreen(Dpy())));
}

TEST_F(WindowTest, RawEventFiltersSeeEventsFirstAndMayConsumeThem) {
  Recorder& r = NewRecorder();
  Window* w = Shown(r);
  int seen_global = 0, seen_window = 0;
  auto id = x11::AddRawEventFilter([&](XEvent& e) {
    if (e.type == ButtonPress) ++seen_global;
    return false;
  });
  x11::SetWindowRawEventFilter(*w, [&](XEvent& e) {
    if (e.type != ButtonPress) return false;
    ++seen_window;
    // The global filter returns false and lets the press go on; the window filter returns true and
    // swallows it, so no WM_LBUTTONDOWN arrives. The release still does.
    return true;  // consumed: no message
  });
  MovePointer(150, 150);
  Click();
  ASSERT_TRUE(RunUntil([&] { return r.Count(WM_LBUTTONUP) == 1; }));
  EXPECT_EQ(seen_global, 1);
  EXPECT_EQ(seen_window, 1);
  EXPECT_EQ(r.Count(WM_LBUTTONDOWN), 0);
  // The global filter is removed so it cannot see later tests' events.
  x11::RemoveRawEventFilter(id);
}

TEST_F(WindowTest, DefaultProcedureHooksDecideFirst) {
  Recorder& r = NewRecorder();
  Window* w = MakeWindow({}, &r);
  std::vector<LResult> hits;
  auto id = x11::AddDefaultProcedureHook(
      [&](Window&, Message m, WParam wp, LParam) -> std::optional<LResult> {
        if (m != WM_NCLBUTTONDOWN) return std::nullopt;
        hits.push_back(static_cast<LResult>(wp));
        // A hook that returns a value decides the message instead of the default procedure;
        // std::nullopt passes it on.
        return 0;
      });
  // As the main window does on a release over its bare background.
  w->Send(WM_NCLBUTTONDOWN, HTCAPTION, 0);
  EXPECT_EQ(hits, std::vector<LResult>{HTCAPTION});
  x11::RemoveDefaultProcedureHook(id);
  w->Send(WM_NCLBUTTONDOWN, HTCAPTION, 0);
  EXPECT_EQ(hits.size(), 1u);
}

TEST_F(WindowTest, TitlesAreStoredInGbkAndShownInUtf8) {
  Recorder& r = NewRecorder();
  WindowOptions o;
  // The title is stored as these GBK bytes, while _NET_WM_NAME must hold the UTF-8 form.
  o.title = "\xb2\xa5\xb7\xc5";  // "播放" in GBK
  Window* w = MakeWindow(o, &r);
  EXPECT_EQ(r.Count(WM_SETTEXT), 0);  // the creation title is no WM_SETTEXT
  auto net_name = [&] {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    XGetWindowProperty(Dpy(), x11::XidOf(*w), XInternAtom(Dpy(), "_NET_WM_NAME", False), 0, 64,
                       False, AnyPropertyType, &type, &format, &count, &after, &data);
    // For 8-bit properties, count is the number of bytes.
    std::string value(reinterpret_cast<char*>(data), count);
    XFree(data);
    return value;
  };
  EXPECT_EQ(net_name(), "播放");
  w->SetTitle("Vidmora");
  EXPECT_EQ(r.Count(WM_SETTEXT), 1);
  EXPECT_EQ(w->Title(), "Vidmora");
  EXPECT_EQ(net_name(), "Vidmora");
}

}  // namespace
}  // namespace vidmora::platform::testing

namespace vidmora::platform::testing {
namespace {

TEST_F(WindowTest, RequestsFromTimersReachTheServerBeforeTheLoopSleeps) {
  Window* w = MakeWindow({});
  Settle();
  const ::Window xid = x11::XidOf(*w);
  w->SetTimer(1, 20, [](Window& win, std::uintptr_t) {
    // Killing the timer inside its own callback makes it fire only once.
    win.KillTimer(1);
    win.Move(77, 66);
  });
  // Another client looks while our loop has nothing else to do.
  std::atomic<int> seen_x{-1};
  // The thread opens its own connection by display name, so it never shares ours. seen_x stays -1
  // if the connection fails.
  std::jthread observer([&, name = std::string(DisplayString(Dpy()))] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ::Display* other = XOpenDisplay(name.c_str());
    if (!other) return;
    ::Window root;
    int x, y;
    unsigned width, height, border, depth;
    if (XGetGeometry(other, xid, &root, &x, &y, &width, &height, &border, &depth)) seen_x = x;
    XCloseDisplay(other);
  });
  PumpFor(std::chrono::milliseconds(300));
  observer.join();
  // 77 is seen only if the Move request was flushed to the server before the loop went idle.
  EXPECT_EQ(seen_x, 77);
}

}  // namespace
}  // namespace vidmora::platform::testing

namespace vidmora::platform::testing {
namespace {

TEST_F(WindowTest, FocusedWindowHearsKillFocusBeforeDestroy) {
  Recorder& r = NewRecorder();
  WindowOptions o;
  o.visible = true;
  Window* top = MakeWindow(o);
  o.parent = top;
  o.bounds = {0, 0, 20, 20};
  Window* child = MakeWindow(o, &r);
  Settle();
  SetFocus(child);
  child->Destroy();
  // The focused child hears WM_KILLFOCUS before WM_DESTROY, and focus passes to its top-level
  // parent.
  EXPECT_THAT(r.Only({WM_KILLFOCUS, WM_DESTROY}), ElementsAre(WM_KILLFOCUS, WM_DESTROY));
  EXPECT_EQ(GetFocus(), top);
}

TEST_F(WindowTest, AParentFreeingItsChildrenDuringDestroyIsSafe) {
  // As an application does when its main window goes: it lets go of the
  // panel objects from its WM_DESTROY handler.
  std::vector<std::unique_ptr<Window>> panels;
  int child_destroys = 0;
  WindowOptions o;
  o.procedure = [&](Window& w, Message m, WParam wp, LParam lp) -> LResult {
    // Clearing panels destroys the child Window objects while the parent's own destruction is
    // still in progress.
    if (m == WM_DESTROY) panels.clear();
    return DefaultWindowProcedure(w, m, wp, lp);
  };
  auto main_window = Window::Create(o);
  ASSERT_TRUE(main_window);
  WindowOptions p;
  p.parent = main_window.get();
  p.procedure = [&](Window& w, Message m, WParam wp, LParam lp) -> LResult {
    if (m == WM_DESTROY) ++child_destroys;
    return DefaultWindowProcedure(w, m, wp, lp);
  };
  for (int i = 0; i < 3; ++i) panels.push_back(Window::Create(p));
  main_window.reset();
  // Each child gets one WM_DESTROY, from its own destructor, and none from the parent's teardown.
  EXPECT_EQ(child_destroys, 3);  // each once, from its own destructor
  Settle();
}

TEST_F(WindowTest, AWindowFreedByItsOwnCloseHandlerIsSafe) {
  std::unique_ptr<Window> dialog;
  WindowOptions o;
  o.procedure = [&](Window& w, Message m, WParam wp, LParam lp) -> LResult {
    if (m == WM_CLOSE) {
      // Returning 0 skips the default handling, which would otherwise destroy an object that has
      // already been freed.
      dialog.reset();  // frees the window while its procedure runs
      return 0;
    }
    return DefaultWindowProcedure(w, m, wp, lp);
  };
  dialog = Window::Create(o);
  const WindowHandle handle = dialog->Handle();
  // The close is posted, not sent, so the procedure runs from the loop while RunUntil pumps it.
  PostMessage(handle, WM_CLOSE);
  ASSERT_TRUE(RunUntil([&] { return !dialog; }));
  EXPECT_EQ(Window::FromHandle(handle), nullptr);
  Settle();
}

}  // namespace
}  // namespace vidmora::platform::testing
