// Keys, focus, the global key state, cursors and the screen, with real
// input through XTEST.

#include "tests/support/ui_fixture.h"

#include <X11/Xatom.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include "platform/cursor.h"
#include "platform/input.h"
#include "platform/screen.h"

namespace vidmora::platform::testing {
namespace {

using ::testing::ElementsAre;

// Tests that need keyboard focus get it through FocusedWindow.
class InputTest : public UiTest {
 protected:
  // Makes a visible top-level window logged by r and waits until it holds the focus. EXPECT is
  // used because gtest's ASSERT macros need a void function.
  Window* FocusedWindow(Recorder& r) {
    WindowOptions o;
    o.bounds = {50, 50, 200, 150};
    o.visible = true;
    Window* w = MakeWindow(o, &r);
    EXPECT_TRUE(RunUntil([&] { return GetFocus() == w; }));
    return w;
  }
};

// Each keysym is tapped through XTEST. The log is cleared per case, and the wait for exactly one
// WM_KEYUP keeps the cases apart. Letters give their upper-case code. F5 shows that function keys
// count up from VK_F1: F1 + 4.
TEST_F(InputTest, KeysGiveVirtualKeyCodes) {
  struct Case {
    KeySym keysym;
    int vk;
  } cases[] = {
      {XK_Left, VK_LEFT},     {XK_Right, VK_RIGHT}, {XK_Up, VK_UP},         {XK_Down, VK_DOWN},
      {XK_Return, VK_RETURN}, {XK_Tab, VK_TAB},     {XK_Escape, VK_ESCAPE}, {XK_space, VK_SPACE},
      {XK_a, 'A'},            {XK_z, 'Z'},          {XK_0, '0'},            {XK_9, '9'},
      {XK_F5, VK_F1 + 4},     {XK_BackSpace, VK_BACK}, {XK_Delete, VK_DELETE},
      {XK_Home, VK_HOME},     {XK_End, VK_END},     {XK_Prior, VK_PRIOR},   {XK_Next, VK_NEXT},
      {XK_minus, VK_OEM_MINUS}, {XK_period, VK_OEM_PERIOD}, {XK_Shift_L, VK_SHIFT},
      {XK_Control_L, VK_CONTROL},
  };
  Recorder& r = NewRecorder();
  FocusedWindow(r);
  for (const auto& c : cases) {
    SCOPED_TRACE(XKeysymToString(c.keysym));
    r.log.clear();
    Tap(c.keysym);
    ASSERT_TRUE(RunUntil([&] { return r.Count(WM_KEYUP) == 1; }));
    ASSERT_NE(r.Last(WM_KEYDOWN), nullptr);
    EXPECT_EQ(static_cast<int>(r.Last(WM_KEYDOWN)->wparam), c.vk);
    EXPECT_EQ(static_cast<int>(r.Last(WM_KEYUP)->wparam), c.vk);
    // Key up carries the previous-state and transition bits.
    EXPECT_EQ(static_cast<std::uint32_t>(r.Last(WM_KEYUP)->lparam) >> 30, 3u);
    // A fresh key-down has both bits 30 and 31 clear, so the shift gives 0; a key-up has both set,
    // giving 3.
    EXPECT_EQ(static_cast<std::uint32_t>(r.Last(WM_KEYDOWN)->lparam) >> 30, 0u);
  }
}

// Shift held around b gives 'B', Return gives '\r', and Left gives no character. Five key-ups (a,
// Shift, b, Return, Left) mark the end of the input.
TEST_F(InputTest, TypedCharactersFollowTheKeyDown) {
  Recorder& r = NewRecorder();
  FocusedWindow(r);
  Tap(XK_a);
  Key(XK_Shift_L, true);
  Tap(XK_b);
  Key(XK_Shift_L, false);
  Tap(XK_Return);
  Tap(XK_Left);  // no character
  ASSERT_TRUE(RunUntil([&] { return r.Count(WM_KEYUP) == 5; }));
  std::vector<WParam> chars;
  for (const auto& m : r.log) {
    if (m.message == WM_CHAR) chars.push_back(m.wparam);
  }
  EXPECT_THAT(chars, ElementsAre('a', 'B', '\r'));
  // The character comes right after its key-down.
  auto first_char = std::find_if(r.log.begin(), r.log.end(),
                                 [](const Received& m) { return m.message == WM_CHAR; });
  // Checked first so that std::prev below stays inside the log.
  ASSERT_NE(first_char, r.log.begin());
  EXPECT_EQ(std::prev(first_char)->message, WM_KEYDOWN);
}

TEST_F(InputTest, NonAsciiCharacterArrivesAsItsGbkBytes) {
  Recorder& r = NewRecorder();
  FocusedWindow(r);
  // Put U+4E2D on a spare key code, as xdotool does to type any character.
  KeyCode spare = MapSpareKey(Dpy(), {0x1004E2D, 0x1004E2D});
  ASSERT_NE(spare, 0);
  PumpFor(std::chrono::milliseconds(50));  // the server announces the new mapping
  XTestFakeKeyEvent(Dpy(), spare, True, CurrentTime);
  XTestFakeKeyEvent(Dpy(), spare, False, CurrentTime);
  XSync(Dpy(), False);
  // One press of the key gives two WM_CHARs, one for each byte of the multi-byte GBK form.
  ASSERT_TRUE(RunUntil([&] { return r.Count(WM_CHAR) == 2; }));
  std::vector<WParam> bytes;
  for (const auto& m : r.log) {
    if (m.message == WM_CHAR) bytes.push_back(m.wparam);
  }
  EXPECT_THAT(bytes, ElementsAre(0xD6, 0xD0));  // "中" in GBK: lead byte, trail byte
}

// While Alt is held every key is a system key, Alt included. Two SYSKEYDOWNs come first, then one
// SYSCHAR with the unshifted 'f', then two SYSKEYUPs, and no plain WM_KEYDOWN at all.
TEST_F(InputTest, AltMakesSystemKeysAndCharacters) {
  Recorder& r = NewRecorder();
  FocusedWindow(r);
  Key(XK_Alt_L, true);
  Tap(XK_f);
  Key(XK_Alt_L, false);
  ASSERT_TRUE(RunUntil([&] { return r.Count(WM_SYSKEYUP) == 2; }));
  EXPECT_EQ(r.Count(WM_KEYDOWN), 0);
  EXPECT_THAT(r.Only({WM_SYSKEYDOWN, WM_SYSCHAR, WM_SYSKEYUP}),
              ElementsAre(WM_SYSKEYDOWN, WM_SYSKEYDOWN, WM_SYSCHAR, WM_SYSKEYUP, WM_SYSKEYUP));
  EXPECT_EQ(r.Last(WM_SYSCHAR)->wparam, WParam{'f'});
}

// Pumping for 900 ms lets the server repeat the held key. Bit 30 (previous state) is 0 on the
// first press and 1 on each repeat.
TEST_F(InputTest, HeldKeyRepeatsAsKeyDownWithThePreviousStateBit) {
  Recorder& r = NewRecorder();
  FocusedWindow(r);
  Key(XK_Right, true);
  PumpFor(std::chrono::milliseconds(900));  // past the server's auto-repeat delay
  Key(XK_Right, false);
  ASSERT_TRUE(RunUntil([&] { return r.Count(WM_KEYUP) == 1; }));
  std::vector<std::uint32_t> previous_bits;
  for (const auto& m : r.log) {
    if (m.message == WM_KEYDOWN) previous_bits.push_back((static_cast<std::uint32_t>(m.lparam) >> 30) & 1);
  }
  ASSERT_GE(previous_bits.size(), 2u);
  EXPECT_EQ(previous_bits[0], 0u);
  EXPECT_EQ(previous_bits[1], 1u);
  EXPECT_EQ(r.Count(WM_KEYUP), 1);  // repeats are presses only
}

// The state comes from presses our focused window received. A held Left reads as exactly
// kKeyDownBit, with no other bit set. Right Shift sets both VK_SHIFT and VK_RSHIFT but not
// VK_LSHIFT.
TEST_F(InputTest, KeyStateFollowsTheKeysOurWindowsReceiveWithoutAskingTheServer) {
  Recorder& r = NewRecorder();
  FocusedWindow(r);
  auto down = [](int vk) { return (GetAsyncKeyState(vk) & kKeyDownBit) != 0; };
  EXPECT_FALSE(down(VK_LEFT));
  Key(XK_Left, true);
  ASSERT_TRUE(RunUntil([&] { return down(VK_LEFT); }));
  EXPECT_EQ(GetAsyncKeyState(VK_LEFT), kKeyDownBit);
  EXPECT_FALSE(down(VK_RIGHT));
  // The answer comes from the events already read: not one request.
  const unsigned long next_request = NextRequest(Dpy());
  for (int vk : {int{VK_LEFT}, int{VK_RIGHT}, int{VK_CONTROL}, int{VK_SHIFT}, int{'A'}}) GetAsyncKeyState(vk);
  // An unchanged next request number shows that none of the five queries sent anything to the
  // server.
  EXPECT_EQ(NextRequest(Dpy()), next_request);
  Key(XK_Left, false);
  ASSERT_TRUE(RunUntil([&] { return !down(VK_LEFT); }));
  Key(XK_Shift_R, true);
  ASSERT_TRUE(RunUntil([&] { return down(VK_SHIFT); }));
  EXPECT_TRUE(down(VK_RSHIFT));
  EXPECT_FALSE(down(VK_LSHIFT));
  Key(XK_Shift_R, false);
  ASSERT_TRUE(RunUntil([&] { return !down(VK_SHIFT); }));
}

// A 2 ms timer samples the key state throughout the repeat. In plain mode each repeat arrives as a
// release and a press with the same time, and these must be merged so the key never reads as up.
TEST_F(InputTest, AHeldKeyStaysDownThroughItsAutoRepeat) {
  Recorder& r = NewRecorder();
  FocusedWindow(r);
  // With detectable auto-repeat the server repeats presses only; without
  // it every repeat is a release and a press with the same time.
  for (bool detectable : {true, false}) {
    SCOPED_TRACE(detectable ? "detectable auto-repeat" : "plain auto-repeat");
    Bool supported = False;
    XkbSetDetectableAutoRepeat(Dpy(), detectable ? True : False, &supported);
    // The library is told which mode the server is now in, so it knows whether a release is part
    // of a repeat.
    display_->impl().detectable_repeat = detectable;
    r.log.clear();
    Key(XK_Right, true);
    ASSERT_TRUE(RunUntil([] { return GetAsyncKeyState(VK_RIGHT) != 0; }));
    bool ever_up = false;
    const TimerId sample = loop_->AddTimer(std::chrono::milliseconds(2), std::chrono::milliseconds(2),
                                           [&] { ever_up |= GetAsyncKeyState(VK_RIGHT) == 0; });
    PumpFor(std::chrono::milliseconds(900));  // past the server's auto-repeat delay
    loop_->CancelTimer(sample);
    // At least three key-downs show that the key really repeated, so the ever_up check was not
    // passed by default.
    ASSERT_GE(r.Count(WM_KEYDOWN), 3) << "the key did not repeat";
    EXPECT_FALSE(ever_up);
    Key(XK_Right, false);
    EXPECT_TRUE(RunUntil([] { return GetAsyncKeyState(VK_RIGHT) == 0; }));
  }
  // Restores the detectable mode that the fixture starts in, on both the server and the library
  // side.
  Bool supported = False;
  XkbSetDetectableAutoRepeat(Dpy(), True, &supported);
  display_->impl().detectable_repeat = true;
}

// The other window belongs to the input_ connection, so once it has the focus GetFocus is null and
// keys pressed there do not count for us.
TEST_F(InputTest, KeysHeldWhenTheFocusComesCountAndNoneOnceItHasGone) {
  Recorder& r = NewRecorder();
  Window* ours = FocusedWindow(r);
  // Another program's window takes the focus; Ctrl goes down there.
  ::Window other = XCreateSimpleWindow(input_, DefaultRootWindow(input_), 400, 400, 50, 50, 0, 0, 0);
  XMapWindow(input_, other);
  XSync(input_, False);
  Settle();
  XSetInputFocus(input_, other, RevertToParent, CurrentTime);
  XSync(input_, False);
  ASSERT_TRUE(RunUntil([] { return GetFocus() == nullptr; }));
  Key(XK_Control_L, true);
  Settle();
  EXPECT_EQ(GetAsyncKeyState(VK_CONTROL), 0) << "the keys are another program's now";
  // Our window takes the focus back: the held Ctrl counts without a press.
  XSetInputFocus(input_, Xid(*ours), RevertToParent, CurrentTime);
  XSync(input_, False);
  ASSERT_TRUE(RunUntil([&] { return GetFocus() == ours; }));
  // When the focus comes back, the Ctrl that is already held counts from the focus event itself,
  // with no WM_KEYDOWN sent.
  ASSERT_TRUE(RunUntil([] { return GetAsyncKeyState(VK_CONTROL) != 0; }));
  EXPECT_EQ(r.Count(WM_KEYDOWN), 0);
  // And once the focus has gone, nothing is down, though Ctrl still is.
  XSetInputFocus(input_, other, RevertToParent, CurrentTime);
  XSync(input_, False);
  ASSERT_TRUE(RunUntil([] { return GetFocus() == nullptr; }));
  EXPECT_EQ(GetAsyncKeyState(VK_CONTROL), 0);
  // Released and cleaned up so that no held key or stray window is left for later tests.
  Key(XK_Control_L, false);
  XDestroyWindow(input_, other);
  XSync(input_, False);
}

// Button state is read straight from the server: it is checked right after each XTEST button, with
// no pumping in between.
TEST_F(InputTest, MouseButtonStateIsTheServers) {
  MovePointer(10, 10);
  Button(1, true);
  EXPECT_NE(GetAsyncKeyState(VK_LBUTTON), 0);
  Button(1, false);
  EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON), 0);
}

// SetFocus returns the previous focus. Moving the focus within one top-level window sends one
// kill-focus and one set-focus, and no WM_ACTIVATE.
TEST_F(InputTest, FocusMovesBetweenOurWindowsWithKillAndSetFocus) {
  Recorder& top_log = NewRecorder();
  Recorder& child_log = NewRecorder();
  Window* top = FocusedWindow(top_log);
  EXPECT_EQ(GetActiveWindow(), top);
  EXPECT_EQ(top_log.Last(WM_ACTIVATE)->wparam, WA_ACTIVE);
  WindowOptions o;
  o.parent = top;
  o.bounds = {10, 10, 50, 50};
  o.visible = true;
  Window* child = MakeWindow(o, &child_log);
  Settle();
  top_log.log.clear();
  EXPECT_EQ(SetFocus(child), top);
  EXPECT_EQ(GetFocus(), child);
  EXPECT_EQ(top_log.Count(WM_KILLFOCUS), 1);
  EXPECT_EQ(child_log.Count(WM_SETFOCUS), 1);
  EXPECT_EQ(top_log.Count(WM_ACTIVATE), 0);  // same top-level window
  // Keys now go to the child, even with the pointer elsewhere.
  MovePointer(900, 900);
  Tap(XK_x);
  ASSERT_TRUE(RunUntil([&] { return child_log.Count(WM_KEYUP) == 1; }));
  EXPECT_EQ(top_log.Count(WM_KEYDOWN), 0);
  Settle();
  EXPECT_EQ(GetFocus(), child);  // the server's focus events agree
}

// Enable(false) sends WM_ENABLE with 0. A click and a key while disabled leave no messages, and
// after re-enabling the same click gets through.
TEST_F(InputTest, DisabledWindowGetsNoInput) {
  Recorder& r = NewRecorder();
  Window* w = FocusedWindow(r);
  w->Enable(false);
  EXPECT_EQ(r.Last(WM_ENABLE)->wparam, 0u);
  MovePointer(100, 100);
  Click();
  Tap(XK_a);
  Settle();
  EXPECT_EQ(r.Count(WM_LBUTTONDOWN), 0);
  EXPECT_EQ(r.Count(WM_KEYDOWN), 0);
  w->Enable(true);
  Click();
  ASSERT_TRUE(RunUntil([&] { return r.Count(WM_LBUTTONUP) == 1; }));
}

// ShowCursor keeps a counter starting at 0 and returns its new value; false lowers it and true
// raises it. The pointer is hidden while the count is below zero, so after -1, -2, -1 it shows
// again only at 0.
TEST_F(InputTest, CursorCountHidesThePointerBelowZero) {
  Window* w = MakeWindow({});
  (void)w;
  EXPECT_FALSE(CursorHidden());
  EXPECT_EQ(ShowCursor(false), -1);
  EXPECT_TRUE(CursorHidden());
  EXPECT_EQ(ShowCursor(false), -2);
  EXPECT_EQ(ShowCursor(true), -1);
  EXPECT_TRUE(CursorHidden());
  EXPECT_EQ(ShowCursor(true), 0);
  EXPECT_FALSE(CursorHidden());
}

TEST_F(InputTest, SystemCursorsLoadForEveryIdTheProgramUses) {
  for (int id : {IDC_ARROW, IDC_IBEAM, IDC_HAND, IDC_SIZEWE, IDC_SIZENS, IDC_SIZENWSE,
                 IDC_SIZENESW, IDC_SIZEALL, IDC_WAIT}) {
    EXPECT_NE(LoadSystemCursor(id), 0u) << id;
  }
  // The same id gives the same handle. An unknown id still gives a nonzero cursor rather than
  // failing.
  EXPECT_EQ(LoadSystemCursor(IDC_HAND), LoadSystemCursor(IDC_HAND));  // loaded once
  EXPECT_NE(LoadSystemCursor(12345), 0u);  // unknown: the arrow
}

// In WM_SETCURSOR, wparam is the handle of the window under the pointer, the low word of lparam is
// the hit-test code, and the high word is the mouse message that caused it.
TEST_F(InputTest, SetCursorMessageAsksTheWindowUnderThePointer) {
  Recorder& r = NewRecorder();
  WindowOptions o;
  o.bounds = {50, 50, 200, 150};
  o.visible = true;
  o.cursor = IDC_HAND;
  Window* w = MakeWindow(o, &r);
  Settle();
  MovePointer(100, 100);
  ASSERT_TRUE(RunUntil([&] { return r.Count(WM_SETCURSOR) > 0; }));
  const Received* m = r.Last(WM_SETCURSOR);
  EXPECT_EQ(m->wparam, w->Handle());
  EXPECT_EQ(LoWord(static_cast<std::uintptr_t>(m->lparam)), HTCLIENT);
  EXPECT_EQ(HiWord(static_cast<std::uintptr_t>(m->lparam)), WM_MOUSEMOVE);
}

TEST_F(InputTest, PointerPositionAndScreen) {
  MovePointer(321, 123);
  EXPECT_EQ(CursorScreenPosition(), (Point{321, 123}));
  Size s = PrimaryScreenSize();
  EXPECT_GT(s.width, 0);
  EXPECT_GT(s.height, 0);
}

// Without _NET_WORKAREA the work area is the whole screen and the taskbar height is 0. A work area
// that ends 40 rows above the screen's bottom gives a height of 40. The property is deleted at the
// end so later tests see none.
TEST_F(InputTest, WorkAreaAndTaskbarHeightFromTheDesktop) {
  ::Window root = DefaultRootWindow(Dpy());
  Atom workarea = XInternAtom(Dpy(), "_NET_WORKAREA", False);
  XDeleteProperty(Dpy(), root, workarea);
  XSync(Dpy(), False);
  Size s = PrimaryScreenSize();
  EXPECT_EQ(TaskbarHeight(), 0);
  EXPECT_EQ(WorkArea(), (Rect{0, 0, s.width, s.height}));
  // A desktop with a 40-pixel panel at the bottom.
  long area[4] = {0, 0, s.width, s.height - 40};
  XChangeProperty(Dpy(), root, workarea, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(area), 4);
  XSync(Dpy(), False);
  EXPECT_EQ(TaskbarHeight(), 40);
  EXPECT_EQ(WorkArea(), (Rect{0, 0, s.width, s.height - 40}));
  XDeleteProperty(Dpy(), root, workarea);
  XSync(Dpy(), False);
}

// kCentred places a 960×610 window at half the leftover space; on a 1920×1080 screen that is (480,
// 235). Centring a minimised window restores it: kNormal, SIZE_RESTORED with width 960, and mapped
// again on the server.
TEST_F(InputTest, PositionCodesPlaceTopLevelWindows) {
  Recorder& r = NewRecorder();
  Window* w = &ShownWindow({10, 20, 960, 610}, {}, &r);
  Size s = PrimaryScreenSize();
  w->SetPosition(PositionCode::kFillScreen);
  EXPECT_EQ(w->Bounds(), (Rect{0, 0, s.width, s.height}));
  EXPECT_EQ(w->Position(), PositionCode::kFillScreen);
  w->Resize(960, 610);
  w->SetPosition(PositionCode::kCentred);
  EXPECT_EQ(w->Bounds(), (Rect{(s.width - 960) / 2, (s.height - 610) / 2, 960, 610}));
  w->SetPosition(PositionCode::kMinimised);
  EXPECT_EQ(r.Last(WM_SIZE)->wparam, SIZE_MINIMIZED);
  w->SetPosition(PositionCode::kCentred);
  EXPECT_EQ(w->Position(), PositionCode::kNormal);
  EXPECT_EQ(r.Last(WM_SIZE)->wparam, SIZE_RESTORED);
  EXPECT_EQ(XFromLParam(r.Last(WM_SIZE)->lparam), 960);
  Settle();
  XWindowAttributes attrs;
  XGetWindowAttributes(Dpy(), x11::XidOf(*w), &attrs);
  EXPECT_EQ(attrs.map_state, IsViewable);
}

// The work area {0, 30, w, h - 70} leaves a 30-row panel at the top and a 40-row panel at the
// bottom. Both maximised and full screen report kFillScreen. Leaving full screen goes back to
// maximised. Restoring from maximised keeps the bounds for the caller to change.
TEST_F(InputTest, WithoutAWindowManagerFullScreenAndMaximiseTakeTheirGeometryThemselves) {
  // A desktop with panels at the top and at the bottom, but no window
  // manager to keep any state: nothing may be left in _NET_WM_STATE.
  ::Window root = DefaultRootWindow(Dpy());
  Atom workarea = XInternAtom(Dpy(), "_NET_WORKAREA", False);
  const Size s = PrimaryScreenSize();
  long area[4] = {0, 30, s.width, s.height - 70};
  XChangeProperty(Dpy(), root, workarea, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(area), 4);
  XSync(Dpy(), False);
  Window* w = &ShownWindow({10, 20, 960, 610}, {});
  struct Step {
    const char* what;
    std::function<void()> act;
    Rect bounds;
    PositionCode position;
  } steps[] = {
      {"maximised: the work area, top panel included", [&] { w->SetMaximised(true); }, {0, 30, s.width, s.height - 70},
       PositionCode::kFillScreen},
      {"full screen over it: the whole screen", [&] { w->SetFullScreen(true); }, {0, 0, s.width, s.height},
       PositionCode::kFillScreen},
      {"out of full screen: maximised again", [&] { w->SetFullScreen(false); }, {0, 30, s.width, s.height - 70},
       PositionCode::kFillScreen},
      {"restored: the caller places it", [&] { w->SetMaximised(false); }, {0, 30, s.width, s.height - 70},
       PositionCode::kNormal},
      {"full screen alone", [&] { w->SetFullScreen(true); }, {0, 0, s.width, s.height}, PositionCode::kFillScreen},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(w->Bounds(), step.bounds) << step.what;
    EXPECT_EQ(w->Position(), step.position) << step.what;
  }
  Settle();
  Atom type;
  int format;
  unsigned long count = 0, after;
  unsigned char* data = nullptr;
  // Up to 16 atoms are read; a count of 0 means the property is absent or empty.
  XGetWindowProperty(Dpy(), x11::XidOf(*w), XInternAtom(Dpy(), "_NET_WM_STATE", False), 0, 16, False, XA_ATOM, &type,
                     &format, &count, &after, &data);
  if (data) XFree(data);
  EXPECT_EQ(count, 0u);
  XDeleteProperty(Dpy(), root, workarea);
  XSync(Dpy(), False);
}

}  // namespace
}  // namespace vidmora::platform::testing

namespace vidmora::platform::testing {
namespace {

// WM_STATE is written directly on the window. IconicState must give SIZE_MINIMIZED and kMinimised;
// NormalState must give SIZE_RESTORED with the window's original width of 300.
TEST_F(InputTest, WindowManagerMinimisingAndRestoringGivesSizeMessages) {
  Recorder& r = NewRecorder();
  Window* w = &ShownWindow({10, 20, 300, 200}, {}, &r);
  // What a window manager writes when it iconifies and restores a window.
  Atom wm_state = XInternAtom(Dpy(), "WM_STATE", False);
  auto set_state = [&](long state) {
    long data[2] = {state, 0};
    XChangeProperty(Dpy(), x11::XidOf(*w), wm_state, wm_state, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(data), 2);
    XSync(Dpy(), False);
  };
  set_state(IconicState);
  ASSERT_TRUE(RunUntil([&] { return r.Last(WM_SIZE)->wparam == SIZE_MINIMIZED; }));
  EXPECT_EQ(w->Position(), PositionCode::kMinimised);
  set_state(NormalState);
  ASSERT_TRUE(RunUntil([&] { return r.Last(WM_SIZE)->wparam == SIZE_RESTORED; }));
  EXPECT_EQ(XFromLParam(r.Last(WM_SIZE)->lparam), 300);
  EXPECT_EQ(w->Position(), PositionCode::kNormal);
}

}  // namespace
}  // namespace vidmora::platform::testing
