// Moving and sizing a borderless window through the hit test, with real
// pointer input, on a desktop without a window manager (our own loop).
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "platform/input.h"
#include "platform/move_resize.h"
#include "tests/support/ui_fixture.h"

namespace vidmora::platform {
namespace {

using namespace std::chrono_literals;

TEST(DraggedBounds, EdgesMoveWithinTheTrackingLimits) {
    const Rect start{100, 100, 300, 200};
    const Size min{200, 150}, max{500, 400};
    struct Case {
        SizingZone zone;
        int dx, dy;
        Rect expected;
    };
    const Case cases[] = {
        {SizingZone::kMove, 70, -40, {170, 60, 300, 200}},
        {SizingZone::kRight, 50, 99, {100, 100, 350, 200}},
        {SizingZone::kRight, -150, 0, {100, 100, 200, 200}},      // minimum width
        {SizingZone::kRight, 400, 0, {100, 100, 500, 200}},       // maximum width
        {SizingZone::kLeft, 40, 0, {140, 100, 260, 200}},
        {SizingZone::kLeft, 150, 0, {200, 100, 200, 200}},        // right edge stays at 400
        {SizingZone::kTop, 0, 80, {100, 150, 300, 150}},          // bottom edge stays at 300
        {SizingZone::kBottom, 0, -10, {100, 100, 300, 190}},
        {SizingZone::kTopLeft, -20, -30, {80, 70, 320, 230}},
        {SizingZone::kTopRight, 20, 30, {100, 130, 320, 170}},
        {SizingZone::kBottomLeft, 20, 30, {120, 100, 280, 230}},
        {SizingZone::kBottomRight, 500, 500, {100, 100, 500, 400}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DraggedBounds(start, c.zone, c.dx, c.dy, min, max), c.expected)
            << "zone " << static_cast<int>(c.zone) << " by " << c.dx << "," << c.dy;
    }
}

class MoveResizeTest : public testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        ASSERT_FALSE(display_->HasWindowManager());
        InstallMoveAndSize();
        WindowOptions o;
        o.bounds = {100, 100, 300, 200};
        o.borderless = true;
        o.visible = true;
        // The main window's hit test: two-pixel borders, a 30-pixel caption.
        o.procedure = [this](Window& w, Message m, WParam wp, LParam lp) -> LResult {
            if (m == WM_NCHITTEST) {
                const Rect r = w.ScreenRect();
                const int x = XFromLParam(lp), y = YFromLParam(lp);
                if (x - r.x < 2) return HTLEFT;
                if (r.Right() - x < 2) return HTRIGHT;
                if (y - r.y < 2) return HTTOP;
                if (r.Bottom() - y < 2) return HTBOTTOM;
                if (x > r.Right() - 10 && y > r.Bottom() - 10) return HTBOTTOMRIGHT;
                if (y - r.y < 30) return HTCAPTION;
                return HTCLIENT;
            }
            if (m == WM_GETMINMAXINFO) {
                auto* info = reinterpret_cast<MinMaxInfo*>(lp);
                info->min_track_size = {200, 150};
                return 0;
            }
            if (m == WM_LBUTTONDOWN) ++client_presses_;
            if (m == WM_SIZE) ++sizes_;
            if (m == WM_CAPTURECHANGED) ++capture_changes_;
            return DefaultWindowProcedure(w, m, wp, lp);
        };
        window_ = MakeWindow(o);
        Settle(100ms);
    }

    // Presses at `from`, drags to `to` in a few steps and releases; the steps
    // run from timers, inside the move/size loop the press starts.
    void Drag(Point from, Point to) {
        MovePointer(from.x, from.y);
        Settle(50ms);
        bool released = false;
        for (int i = 1; i <= 4; ++i) {
            loop_->AddTimer(std::chrono::milliseconds(60 * i), 0ms, [=, this] {
                MovePointer(from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4);
            });
        }
        loop_->AddTimer(300ms, 0ms, [&] {
            LeftButton(false);
            released = true;
        });
        LeftButton(true);
        ASSERT_TRUE(RunUntil([&] { return released; }));
        Settle(100ms);
    }

    Window* window_ = nullptr;
    int client_presses_ = 0;
    int sizes_ = 0;
    int capture_changes_ = 0;
};

TEST_F(MoveResizeTest, CaptionDragMovesTheWindowByTheDraggedDistance) {
    Drag({150, 110}, {220, 150});
    EXPECT_EQ(window_->ScreenRect(), (Rect{170, 140, 300, 200}));
    EXPECT_EQ(client_presses_, 0);
    // The server agrees.
    XWindowAttributes a;
    XGetWindowAttributes(Dpy(), Xid(*window_), &a);
    EXPECT_EQ(a.x, 170);
    EXPECT_EQ(a.y, 140);
}

TEST_F(MoveResizeTest, BorderDragsSizeTheWindowDownToItsMinimumOnly) {
    Drag({399, 200}, {249, 200});  // right border, 150 to the left: stops at 200 wide
    EXPECT_EQ(window_->ScreenRect(), (Rect{100, 100, 200, 200}));
    EXPECT_GT(sizes_, 0);
    Drag({100, 200}, {60, 200});  // left border, 40 to the left
    EXPECT_EQ(window_->ScreenRect(), (Rect{60, 100, 240, 200}));
    Drag({295, 295}, {345, 355});  // bottom-right corner
    EXPECT_EQ(window_->ScreenRect(), (Rect{60, 100, 290, 260}));
}

TEST_F(MoveResizeTest, SystemCommandStartsSizingFromTheGivenZone) {
    // The host sends SC_SIZE + zone on a press in its own border bands.
    MovePointer(250, 200);
    Settle(50ms);
    LeftButton(true);
    Settle(50ms);
    SetCapture(window_);  // the host captures the mouse for a pressed control
    loop_->AddTimer(60ms, 0ms, [this] { MovePointer(250, 260); });
    loop_->AddTimer(150ms, 0ms, [this] { LeftButton(false); });
    window_->Send(WM_SYSCOMMAND, SC_SIZE + 6, 0);  // bottom
    EXPECT_EQ(window_->ScreenRect(), (Rect{100, 100, 300, 260}));
    // The sizing loop took the mouse: the holder heard it lost it.
    EXPECT_EQ(capture_changes_, 1);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(MoveResizeTest, WithoutAHeldButtonNothingMovesAndSizeHintsCarryTheMinimum) {
    // A release-time caption press (the main window sends one) finds no button down.
    window_->Send(WM_NCLBUTTONDOWN, HTCAPTION, 0);
    EXPECT_EQ(window_->ScreenRect(), (Rect{100, 100, 300, 200}));

    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(Dpy(), Xid(*window_), &hints, &supplied));
    EXPECT_TRUE(hints.flags & PMinSize);
    EXPECT_EQ(hints.min_width, 200);
    EXPECT_EQ(hints.min_height, 150);
    EXPECT_FALSE(hints.flags & PMaxSize);
}

}  // namespace
}  // namespace vidmora::platform

namespace vidmora::platform {
namespace {

// With a window manager that moves windows, a press hands the move or size
// over through _NET_WM_MOVERESIZE. The "window manager" here only announces
// itself and listens on the root window.
class WindowManagerMoveTest : public testing::UiTest {
protected:
    WindowManagerMoveTest() {
        // The server comes up here already: the window manager must be there
        // before our connection opens.
        server_.Start();
        wm_ = server_.Connect();
        ::Window root = DefaultRootWindow(wm_);
        ::Window check = XCreateSimpleWindow(wm_, root, 0, 0, 1, 1, 0, 0, 0);
        XChangeProperty(wm_, root, XInternAtom(wm_, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(&check), 1);
        Atom supported = XInternAtom(wm_, "_NET_WM_MOVERESIZE", False);
        XChangeProperty(wm_, root, XInternAtom(wm_, "_NET_SUPPORTED", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(&supported), 1);
        XSelectInput(wm_, root, SubstructureNotifyMask);
        XSync(wm_, False);
    }
    ~WindowManagerMoveTest() override { XCloseDisplay(wm_); }

    void SetUp() override {
        UiTest::SetUp();
        ASSERT_TRUE(display_->HasWindowManager());
        InstallMoveAndSize();
        WindowOptions o;
        o.bounds = {100, 100, 300, 200};
        o.borderless = true;
        o.visible = true;
        o.procedure = [](Window& w, Message m, WParam wp, LParam lp) -> LResult {
            if (m == WM_NCHITTEST) return YFromLParam(lp) - w.ScreenRect().y < 30 ? HTCAPTION : HTCLIENT;
            return DefaultWindowProcedure(w, m, wp, lp);
        };
        window_ = MakeWindow(o);
        loop_->WatchFd(ConnectionNumber(wm_), kFdReadable, [this](unsigned) {
            while (XPending(wm_)) {
                XEvent e;
                XNextEvent(wm_, &e);
                if (e.type == ClientMessage &&
                    e.xclient.message_type == XInternAtom(wm_, "_NET_WM_MOVERESIZE", False)) {
                    requests_.push_back(e.xclient);
                }
            }
        });
        Settle(100ms);
    }

    ::Display* wm_ = nullptr;
    Window* window_ = nullptr;
    std::vector<XClientMessageEvent> requests_;
};

TEST_F(WindowManagerMoveTest, CaptionPressAndSizingCommandAreHandedToTheWindowManager) {
    MovePointer(150, 110);
    Settle(50ms);
    LeftButton(true);
    ASSERT_TRUE(RunUntil([&] { return requests_.size() == 1; }, 3s));
    const XClientMessageEvent& move = requests_[0];
    EXPECT_EQ(move.window, Xid(*window_));
    EXPECT_EQ(move.data.l[0], 150);
    EXPECT_EQ(move.data.l[1], 110);
    EXPECT_EQ(move.data.l[2], 8);  // move
    EXPECT_EQ(move.data.l[3], 1);  // left button
    // We let go of the pointer so the window manager can grab it.
    EXPECT_EQ(XGrabPointer(wm_, DefaultRootWindow(wm_), False, ButtonReleaseMask, GrabModeAsync,
                           GrabModeAsync, None, None, CurrentTime),
              GrabSuccess);
    XUngrabPointer(wm_, CurrentTime);
    XSync(wm_, False);

    window_->Send(WM_SYSCOMMAND, SC_SIZE + 8, 0);  // bottom-right, button still held
    ASSERT_TRUE(RunUntil([&] { return requests_.size() == 2; }, 3s));
    EXPECT_EQ(requests_[1].data.l[2], 4);  // size from the bottom-right corner
    LeftButton(false);
    Settle(100ms);
    EXPECT_EQ(window_->ScreenRect(), (Rect{100, 100, 300, 200}));  // the layer itself moved nothing
}

}  // namespace
}  // namespace vidmora::platform
