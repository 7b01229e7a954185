// Message and event numbers the toolkit speaks.
//
// Window messages keep the Windows numbers (the platform layer translates X
// events into them); the toolkit's own events are 10240 to 10264. A double
// click reaches controls as a left-button press (513) with wparam 10086.
#pragma once

namespace vidmora::toolkit {

namespace msg {
inline constexpr unsigned kCreate = 1;
inline constexpr unsigned kDestroy = 2;
inline constexpr unsigned kSize = 5;
inline constexpr unsigned kActivate = 6;
inline constexpr unsigned kSetFocus = 7;
inline constexpr unsigned kKillFocus = 8;
inline constexpr unsigned kSetText = 12;
inline constexpr unsigned kPaint = 15;
inline constexpr unsigned kClose = 16;
inline constexpr unsigned kSetCursor = 32;
inline constexpr unsigned kGetMinMaxInfo = 36;
inline constexpr unsigned kStyleChanged = 125;
inline constexpr unsigned kNcCalcSize = 131;
inline constexpr unsigned kNcHitTest = 132;
inline constexpr unsigned kNcActivate = 134;
inline constexpr unsigned kNcLButtonDown = 161;
inline constexpr unsigned kKeyDown = 256;
inline constexpr unsigned kKeyUp = 257;
inline constexpr unsigned kChar = 258;
inline constexpr unsigned kSysKeyDown = 260;
inline constexpr unsigned kSysKeyUp = 261;
inline constexpr unsigned kSysChar = 262;
inline constexpr unsigned kImeComposition = 271;
inline constexpr unsigned kCommand = 273;
inline constexpr unsigned kSysCommand = 274;
inline constexpr unsigned kTimer = 275;
inline constexpr unsigned kMouseMove = 512;
inline constexpr unsigned kLButtonDown = 513;
inline constexpr unsigned kLButtonUp = 514;
inline constexpr unsigned kLButtonDblClk = 515;
inline constexpr unsigned kRButtonDown = 516;
inline constexpr unsigned kRButtonUp = 517;
inline constexpr unsigned kMouseWheel = 522;
inline constexpr unsigned kMouseLeave = 675;
}  // namespace msg

// wparam of a left-button press that is really a double click.
inline constexpr int kDoubleClickMark = 10086;

// Toolkit events (controls) and host messages.
enum Event : unsigned {
    EvFocusGained = 10240,
    EvFocusLost = 10241,
    EvMouseEnter = 10242,
    EvMouseLeave = 10243,
    EvClick = 10244,
    EvSizeChanged = 10245,
    EvHidden = 10246,
    EvShown = 10247,
    EvTransitionPaint = 10248,
    EvGroupSelect = 10249,
    EvPressQuery = 10250,
    EvRegisterAccel = 10251,
    EvPresentRequest = 10253,
    EvDisabledLookQuery = 10254,
    EvRedrawRequest = 10256,
    EvMoved = 10257,
    EvRelay = 10258,
    EvFocusQuery = 10260,
    EvAlphaChanged = 10261,
    EvFullRedraw = 10262,
    EvTransitionStart = 10263,
    EvTransitionEnd = 10264,
    // Internal: lparam points to a std::function<void()> to run on the
    // window's thread (a Move called from another thread).
    EvRunOnWindowThread = 10300,
};

// System commands (WM_SYSCOMMAND wparam).
namespace syscmd {
inline constexpr int kSize = 0xF000;  // plus the border zone 1-8
inline constexpr int kMove = 0xF010;
inline constexpr int kMinimize = 0xF020;
inline constexpr int kMaximize = 0xF030;
inline constexpr int kClose = 0xF060;
inline constexpr int kRestore = 0xF120;
}  // namespace syscmd

// Non-client hit-test codes.
inline constexpr int kHitCaption = 2;

// Virtual-key codes the toolkit looks at.
namespace vk {
inline constexpr int kTab = 9;
inline constexpr int kReturn = 13;
inline constexpr int kSpace = 32;
}  // namespace vk

// System cursor ids.
namespace cursor {
inline constexpr int kArrow = 32512;
inline constexpr int kIBeam = 32513;
inline constexpr int kSizeNwse = 32642;
inline constexpr int kSizeNesw = 32643;
inline constexpr int kSizeWe = 32644;
inline constexpr int kSizeNs = 32645;
inline constexpr int kHand = 32649;
}  // namespace cursor

// Control kinds that the toolkit itself looks at.
namespace kind {
inline constexpr int kFrameButton = 1;
inline constexpr int kImageButtonNew = 2;
inline constexpr int kTextLabel = 3;
inline constexpr int kImage = 4;
inline constexpr int kImageButton = 6;
inline constexpr int kListView = 8;
inline constexpr int kEditBox = 9;
inline constexpr int kOptionButton = 11;
inline constexpr int kProgressBar = 12;
inline constexpr int kScrollBar = 19;
inline constexpr int kMenuItem = 20;
inline constexpr int kSurfaceless = 21;
}  // namespace kind

// Lparam packing of mouse messages: x is the signed low word, y the high word.
inline int MouseX(long long lparam) { return static_cast<short>(lparam & 0xFFFF); }
inline int MouseY(long long lparam) { return static_cast<short>((lparam >> 16) & 0xFFFF); }
inline long long MouseLparam(int x, int y) {
    return static_cast<long long>((static_cast<unsigned>(y & 0xFFFF) << 16) |
                                  static_cast<unsigned>(x & 0xFFFF));
}

}  // namespace vidmora::toolkit
