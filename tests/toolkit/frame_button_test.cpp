/*
 * Tests the caption buttons that a host window makes when it is attached to an in-memory window
 * with close, maximise and minimise in its frame flags. Each button is found through the host's
 * chrome by its handle and is checked for its place, for the strip cell it draws in each state,
 * and for the cells FrameButtonCell picks. Clicks are sent as events, and the window commands they
 * produce are counted among the messages that reached the window's default handling. The window
 * can be reported as maximised or minimised, which changes both the glyph and the command.
 */
#include "toolkit/controls/frame_button.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/toolkit/canvas.h"
#include "tests/toolkit/memory_window.h"
#include "toolkit/core/host_window.h"
#include "toolkit/core/messages.h"
#include "toolkit/core/resources.h"

namespace vidmora::toolkit {
namespace {

using testing::MemoryWindow;

// A window that can also be minimised.
class MinimisableWindow : public MemoryWindow {
public:
    using MemoryWindow::MemoryWindow;
    // The override reports the test's own flag, so a test can make the window look minimised.
    bool IsMinimized() const override { return minimised; }
    bool minimised = false;
};

class FrameButtons : public ::testing::Test {
protected:
    void SetUp() override {
        ToolkitStartup();
        // This must come before Attach, since the frame buttons are only created for hosts set up
        // after it.
        UseFrameButtonsForHosts();
        window = std::make_unique<MinimisableWindow>(600, 400);
        AttachOptions options;
        options.frame_flags = kFrameClose | kFrameMaximise | kFrameMinimise;
        options.colour = 0x404040;
        ASSERT_TRUE(host.Attach(*window, options));
        window->Pump();
        ASSERT_EQ(host.chrome().frame_buttons().size(), 3u);
    }
    void TearDown() override {
        // An assertion in SetUp can fail before Attach succeeds. Detaching is done only when the
        // host is attached.
        if (host.attached()) host.Detach();
    }

    FrameButton& Button(std::size_t i) {
        // The host keeps handles. FindControl turns a handle into its control, and the cast relies
        // on it being a frame button.
        return *static_cast<FrameButton*>(handles::FindControl(host.chrome().frame_buttons()[i]));
    }
    // The button's surface compared with its strip cell stretched over it.
    ::testing::AssertionResult Shows(FrameButton& b, RectF cell, const std::string& name) {
        // The expected picture is the strip cell stretched over the button's full width and
        // height.
        SurfacePtr expected = MakeArgbSurface(b.Width(), b.Height());
        ContextPtr cr = MakeGraphics(expected.get());
        DrawImagePart(cr.get(), FrameButtonStrip()->Surface(), cell, MakeRectF(0, 0, b.Width(), b.Height()));
        return testing::SamePicture(name, b.surface(), expected.get());
    }
    int Count(unsigned message, Word wparam) const {
        return static_cast<int>(std::count_if(window->default_messages.begin(), window->default_messages.end(),
                                              [&](const MemoryWindow::Message& m) {
                                                  return m.message == message && m.wparam == wparam;
                                              }));
    }
    void Click(FrameButton& b) {
        // The click event is sent straight to the button. Pumping then delivers the command it
        // passes to the window.
        DispatchEvent(b.CreatedHandle(), EvClick, 0, 0);
        window->Pump();
    }

    std::unique_ptr<MinimisableWindow> window;
    HostWindow host;
};

TEST_F(FrameButtons, HostLaysThemOutFromTheRightWithTheirCells) {
    EXPECT_EQ(Button(0).Type(), 4);
    // In the 600-pixel window the close button spans 555 to 594. Maximise and minimise abut it
    // leftwards, 28 pixels each, at 527 and 499, all at a top of 7.
    EXPECT_EQ(Button(0).bounds(), (RectF{555, 7, 39, 19}));
    EXPECT_EQ(Button(1).bounds(), (RectF{527, 7, 28, 19}));
    EXPECT_EQ(Button(2).bounds(), (RectF{499, 7, 28, 19}));
    EXPECT_EQ(Button(0).kind(), ControlKind::kFrameButton);
    EXPECT_FALSE(Button(0).focusable());
    EXPECT_TRUE(Shows(Button(0), {0, 2, 39, 19}, "close_normal"));
    EXPECT_TRUE(Shows(Button(1), {120, 2, 28, 19}, "maximise_normal"));
    EXPECT_TRUE(Shows(Button(2), {294, 2, 28, 19}, "minimise_normal"));
}

TEST_F(FrameButtons, StatesPickTheirCells) {
    FrameButton& close = Button(0);
    DispatchEvent(close.CreatedHandle(), EvMouseEnter, 0, 0);
    EXPECT_EQ(close.drawn_state(), ButtonState::kHover);
    // The hover look fades in over 3 frames, while leaving takes 4 frames below. After leaving, a
    // press query answers 0.
    EXPECT_EQ(close.transition_frames(), 3) << "the hover look fades in over 3 frames";
    EXPECT_TRUE(Shows(close, {40, 2, 39, 19}, "close_hover"));
    DispatchEvent(close.CreatedHandle(), platform::WM_LBUTTONDOWN, 0, 0);
    EXPECT_TRUE(Shows(close, {80, 2, 39, 19}, "close_pressed"));
    DispatchEvent(close.CreatedHandle(), platform::WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(close.drawn_state(), ButtonState::kHover);
    DispatchEvent(close.CreatedHandle(), EvMouseLeave, 0, 0);
    EXPECT_EQ(close.transition_frames(), 4);
    EXPECT_TRUE(Shows(close, {0, 2, 39, 19}, "close_left"));
    EXPECT_EQ(DispatchEvent(close.CreatedHandle(), EvPressQuery, 0, 0), 0);
}

// Close cells (type 4) are 39 wide and step 40 pixels by state: 0, 40, 80. Other types are 28
// wide. Maximise steps 29 per state (120, then 178 for state 2), and moves to 207 and 236 when the
// window is maximised. The cases pin each left edge as given.
TEST_F(FrameButtons, CellTable) {
    struct Case {
        int type, state;
        bool maximised;
        float x;
    } cases[] = {
        {4, 0, false, 0},    {4, 1, false, 40},   {4, 2, false, 80},   {8, 0, false, 120}, {8, 2, false, 178},
        {8, 0, true, 207},   {8, 1, true, 236},   {16, 1, false, 323}, {32, 2, false, 439}, {64, 0, false, 468},
        {128, 1, false, 584}, {256, 2, false, 700}, {256, 3, false, 642}, {16, -1, false, 294},
    };
    for (const Case& c : cases) {
        RectF cell = FrameButtonCell(c.type, static_cast<ButtonState>(c.state), c.maximised);
        EXPECT_EQ(cell.left, c.x) << c.type << "/" << c.state;
        EXPECT_EQ(cell.top, 2);
        EXPECT_EQ(cell.height, 19);
        EXPECT_EQ(cell.width, c.type == 4 ? 39 : 28);
    }
}

TEST_F(FrameButtons, ClicksBecomeWindowCommands) {
    Click(Button(1));
    EXPECT_EQ(Count(platform::WM_SYSCOMMAND, platform::SC_MAXIMIZE), 1);
    Click(Button(2));
    EXPECT_EQ(Count(platform::WM_SYSCOMMAND, platform::SC_MINIMIZE), 1);
    Click(Button(0));
    EXPECT_EQ(Count(platform::WM_CLOSE, 0), 1);
}

TEST_F(FrameButtons, MaximisedWindowShowsTheRestoreGlyphAndRestores) {
    window->maximized = true;
    window->Resize(640, 420);  // the host lays out again; the button is moved
    window->Pump();
    FrameButton& max = Button(1);
    // At 640 pixels wide the maximise button moves to 567. It then shows the restore cell at 207.
    EXPECT_EQ(max.bounds().left, 640 - 5 - 12 - 56);
    EXPECT_TRUE(Shows(max, {207, 2, 28, 19}, "restore_normal"));
    Click(max);
    EXPECT_EQ(Count(platform::WM_SYSCOMMAND, platform::SC_RESTORE), 1);
    EXPECT_EQ(Count(platform::WM_SYSCOMMAND, platform::SC_MAXIMIZE), 0);
}

TEST_F(FrameButtons, MinimiseOnAMinimisedWindowAndDisabledCloseDoNothing) {
    window->minimised = true;
    // On a window already minimised, the minimise click sends nothing. A disabled close button
    // also ignores its click.
    Click(Button(2));
    EXPECT_EQ(Count(platform::WM_SYSCOMMAND, platform::SC_MINIMIZE), 0);
    Button(0).Disabled(true);
    window->Pump();
    Click(Button(0));
    EXPECT_EQ(Count(platform::WM_CLOSE, 0), 0);
}

}  // namespace
}  // namespace vidmora::toolkit
