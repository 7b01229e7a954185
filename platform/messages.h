// Window message numbers, virtual-key codes, hit-test codes and the other
// numeric constants of the window system our layers speak. They keep the
// Windows values, because every layer above reads them as numbers (a double
// click is a left press with wparam 10086, a timer is message 275, ...).
//
// Only constants and the small packing helpers live here; no X11 header.
#pragma once

#include <cstdint>

namespace vidmora::platform {

using Message = std::uint32_t;
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

// --- window messages -------------------------------------------------------
inline constexpr Message WM_NULL = 0x0000;
inline constexpr Message WM_CREATE = 0x0001;
inline constexpr Message WM_DESTROY = 0x0002;
inline constexpr Message WM_MOVE = 0x0003;
inline constexpr Message WM_SIZE = 0x0005;
inline constexpr Message WM_ACTIVATE = 0x0006;
// The input method's default procedure hook handles this message by giving the window's top-level
// input context the focus, or taking it away, according to that window's own on/off choice.
inline constexpr Message WM_SETFOCUS = 0x0007;
inline constexpr Message WM_KILLFOCUS = 0x0008;
inline constexpr Message WM_ENABLE = 0x000A;
inline constexpr Message WM_SETTEXT = 0x000C;
inline constexpr Message WM_GETTEXT = 0x000D;
inline constexpr Message WM_PAINT = 0x000F;
inline constexpr Message WM_CLOSE = 0x0010;
inline constexpr Message WM_QUIT = 0x0012;
inline constexpr Message WM_ERASEBKGND = 0x0014;
inline constexpr Message WM_SHOWWINDOW = 0x0018;
inline constexpr Message WM_ACTIVATEAPP = 0x001C;
inline constexpr Message WM_CANCELMODE = 0x001F;
inline constexpr Message WM_SETCURSOR = 0x0020;
inline constexpr Message WM_MOUSEACTIVATE = 0x0021;
inline constexpr Message WM_GETMINMAXINFO = 0x0024;
inline constexpr Message WM_WINDOWPOSCHANGING = 0x0046;
inline constexpr Message WM_WINDOWPOSCHANGED = 0x0047;
inline constexpr Message WM_NOTIFY = 0x004E;
inline constexpr Message WM_STYLECHANGED = 0x007D;
inline constexpr Message WM_NCCREATE = 0x0081;
inline constexpr Message WM_NCDESTROY = 0x0082;
inline constexpr Message WM_NCCALCSIZE = 0x0083;
inline constexpr Message WM_NCHITTEST = 0x0084;
inline constexpr Message WM_NCPAINT = 0x0085;
inline constexpr Message WM_NCACTIVATE = 0x0086;
inline constexpr Message WM_NCMOUSEMOVE = 0x00A0;
inline constexpr Message WM_NCLBUTTONDOWN = 0x00A1;
inline constexpr Message WM_NCLBUTTONUP = 0x00A2;
inline constexpr Message WM_NCLBUTTONDBLCLK = 0x00A3;
inline constexpr Message WM_NCRBUTTONDOWN = 0x00A4;
inline constexpr Message WM_NCRBUTTONUP = 0x00A5;
inline constexpr Message WM_KEYDOWN = 0x0100;
inline constexpr Message WM_KEYUP = 0x0101;
inline constexpr Message WM_CHAR = 0x0102;
inline constexpr Message WM_SYSKEYDOWN = 0x0104;
inline constexpr Message WM_SYSKEYUP = 0x0105;
inline constexpr Message WM_SYSCHAR = 0x0106;
inline constexpr Message WM_IME_STARTCOMPOSITION = 0x010D;
inline constexpr Message WM_IME_ENDCOMPOSITION = 0x010E;
// LookupText posts this once per batch of commits, with GCS_RESULTSTR in lparam and wparam 0, when
// the window's queue of finished text was empty; further commits before the window takes the queue
// only lengthen it, so one message may cover several compositions.
inline constexpr Message WM_IME_COMPOSITION = 0x010F;
inline constexpr Message WM_COMMAND = 0x0111;
inline constexpr Message WM_SYSCOMMAND = 0x0112;
inline constexpr Message WM_TIMER = 0x0113;
inline constexpr Message WM_MOUSEMOVE = 0x0200;
inline constexpr Message WM_LBUTTONDOWN = 0x0201;
inline constexpr Message WM_LBUTTONUP = 0x0202;
inline constexpr Message WM_LBUTTONDBLCLK = 0x0203;
inline constexpr Message WM_RBUTTONDOWN = 0x0204;
inline constexpr Message WM_RBUTTONUP = 0x0205;
inline constexpr Message WM_RBUTTONDBLCLK = 0x0206;
inline constexpr Message WM_MBUTTONDOWN = 0x0207;
inline constexpr Message WM_MBUTTONUP = 0x0208;
inline constexpr Message WM_MOUSEWHEEL = 0x020A;
inline constexpr Message WM_MOUSEHWHEEL = 0x020E;
inline constexpr Message WM_SIZING = 0x0214;
inline constexpr Message WM_CAPTURECHANGED = 0x0215;
inline constexpr Message WM_MOVING = 0x0216;
inline constexpr Message WM_ENTERSIZEMOVE = 0x0231;
inline constexpr Message WM_EXITSIZEMOVE = 0x0232;
inline constexpr Message WM_DROPFILES = 0x0233;
inline constexpr Message WM_IME_SETCONTEXT = 0x0281;
inline constexpr Message WM_IME_NOTIFY = 0x0282;
inline constexpr Message WM_IME_CHAR = 0x0286;
inline constexpr Message WM_MOUSEHOVER = 0x02A1;
inline constexpr Message WM_MOUSELEAVE = 0x02A3;
inline constexpr Message WM_NCMOUSELEAVE = 0x02A2;
// Window messages numbered below this are the system's; the program's own messages are numbered
// from here up and from WM_APP up.
inline constexpr Message WM_USER = 0x0400;
inline constexpr Message WM_APP = 0x8000;

// WM_ACTIVATE wparam.
inline constexpr WParam WA_INACTIVE = 0;
inline constexpr WParam WA_ACTIVE = 1;
inline constexpr WParam WA_CLICKACTIVE = 2;

// WM_SIZE wparam.
inline constexpr WParam SIZE_RESTORED = 0;
inline constexpr WParam SIZE_MINIMIZED = 1;
inline constexpr WParam SIZE_MAXIMIZED = 2;

// Mouse message wparam flags.
inline constexpr WParam MK_LBUTTON = 0x0001;
inline constexpr WParam MK_RBUTTON = 0x0002;
inline constexpr WParam MK_SHIFT = 0x0004;
inline constexpr WParam MK_CONTROL = 0x0008;
inline constexpr WParam MK_MBUTTON = 0x0010;

// One notch of the wheel.
inline constexpr int WHEEL_DELTA = 120;

// WM_NCHITTEST answers.
inline constexpr LResult HTERROR = -2;
inline constexpr LResult HTTRANSPARENT = -1;
inline constexpr LResult HTNOWHERE = 0;
inline constexpr LResult HTCLIENT = 1;
inline constexpr LResult HTCAPTION = 2;
inline constexpr LResult HTSYSMENU = 3;
inline constexpr LResult HTMINBUTTON = 8;
inline constexpr LResult HTMAXBUTTON = 9;
inline constexpr LResult HTLEFT = 10;
inline constexpr LResult HTRIGHT = 11;
inline constexpr LResult HTTOP = 12;
inline constexpr LResult HTTOPLEFT = 13;
inline constexpr LResult HTTOPRIGHT = 14;
inline constexpr LResult HTBOTTOM = 15;
inline constexpr LResult HTBOTTOMLEFT = 16;
inline constexpr LResult HTBOTTOMRIGHT = 17;
inline constexpr LResult HTCLOSE = 20;

// WM_SYSCOMMAND wparam (the low four bits of SC_SIZE carry a sizing zone).
inline constexpr WParam SC_SIZE = 0xF000;
// SC_SIZE plus a sizing zone in its low four bits stays within 0xF000..0xF00F, below SC_MOVE, so
// masking off those bits tells sizing apart from the other commands.
inline constexpr WParam SC_MOVE = 0xF010;
inline constexpr WParam SC_MINIMIZE = 0xF020;
inline constexpr WParam SC_MAXIMIZE = 0xF030;
inline constexpr WParam SC_CLOSE = 0xF060;
inline constexpr WParam SC_KEYMENU = 0xF100;
inline constexpr WParam SC_RESTORE = 0xF120;

// --- virtual-key codes -----------------------------------------------------
inline constexpr int VK_LBUTTON = 0x01;
inline constexpr int VK_RBUTTON = 0x02;
inline constexpr int VK_MBUTTON = 0x04;
inline constexpr int VK_BACK = 0x08;
inline constexpr int VK_TAB = 0x09;
inline constexpr int VK_CLEAR = 0x0C;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
// VirtualKeyFromKeysym maps Alt_L, Alt_R, Meta_L, Meta_R and ISO_Level3_Shift all to this code.
inline constexpr int VK_MENU = 0x12;  // Alt
inline constexpr int VK_PAUSE = 0x13;
inline constexpr int VK_CAPITAL = 0x14;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_SPACE = 0x20;
inline constexpr int VK_PRIOR = 0x21;  // Page Up
inline constexpr int VK_NEXT = 0x22;   // Page Down
inline constexpr int VK_END = 0x23;
inline constexpr int VK_HOME = 0x24;
inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_UP = 0x26;
inline constexpr int VK_RIGHT = 0x27;
inline constexpr int VK_DOWN = 0x28;
inline constexpr int VK_SNAPSHOT = 0x2C;
inline constexpr int VK_INSERT = 0x2D;
inline constexpr int VK_DELETE = 0x2E;
// '0'..'9' are 0x30..0x39 and 'A'..'Z' are 0x41..0x5A, as their characters.
inline constexpr int VK_LWIN = 0x5B;
inline constexpr int VK_RWIN = 0x5C;
inline constexpr int VK_APPS = 0x5D;
// Keypad digit n is VK_NUMPAD0 + n, e.g. KP_7 gives 0x67; InitKeyState also counts keycodes whose
// second level is a keypad digit, so the number-lock digits are found too.
inline constexpr int VK_NUMPAD0 = 0x60;  // ..VK_NUMPAD9 = 0x69
inline constexpr int VK_MULTIPLY = 0x6A;
inline constexpr int VK_ADD = 0x6B;
inline constexpr int VK_SEPARATOR = 0x6C;
inline constexpr int VK_SUBTRACT = 0x6D;
inline constexpr int VK_DECIMAL = 0x6E;
inline constexpr int VK_DIVIDE = 0x6F;
// F-key n is VK_F1 + n - 1, from XK_F1 onward: F24 gives 0x70 + 23 = 0x87.
inline constexpr int VK_F1 = 0x70;  // ..VK_F24 = 0x87
inline constexpr int VK_F10 = 0x79;
inline constexpr int VK_NUMLOCK = 0x90;
inline constexpr int VK_SCROLL = 0x91;
// VirtualKeyFromKeysym answers VK_SHIFT, VK_CONTROL or VK_MENU for both sides; these six codes get
// keycodes only through InitKeyState's AddKeycodes calls, so GetAsyncKeyState can tell the sides
// apart while key messages never carry them.
inline constexpr int VK_LSHIFT = 0xA0;
inline constexpr int VK_RSHIFT = 0xA1;
inline constexpr int VK_LCONTROL = 0xA2;
inline constexpr int VK_RCONTROL = 0xA3;
inline constexpr int VK_LMENU = 0xA4;
inline constexpr int VK_RMENU = 0xA5;
// Each punctuation code is reached from both its unshifted and its shifted keysym, as in the pairs
// beside them, so Shift does not change the virtual key.
inline constexpr int VK_OEM_1 = 0xBA;       // ;:
inline constexpr int VK_OEM_PLUS = 0xBB;    // =+
inline constexpr int VK_OEM_COMMA = 0xBC;   // ,<
inline constexpr int VK_OEM_MINUS = 0xBD;   // -_
inline constexpr int VK_OEM_PERIOD = 0xBE;  // .>
inline constexpr int VK_OEM_2 = 0xBF;       // /?
inline constexpr int VK_OEM_3 = 0xC0;       // `~
inline constexpr int VK_OEM_4 = 0xDB;       // [{
inline constexpr int VK_OEM_5 = 0xDC;       // \|
inline constexpr int VK_OEM_6 = 0xDD;       // ]}
inline constexpr int VK_OEM_7 = 0xDE;       // '"

// --- system cursor ids -----------------------------------------------------
inline constexpr int IDC_ARROW = 32512;
inline constexpr int IDC_IBEAM = 32513;
inline constexpr int IDC_WAIT = 32514;
inline constexpr int IDC_CROSS = 32515;
inline constexpr int IDC_UPARROW = 32516;
inline constexpr int IDC_SIZENWSE = 32642;
inline constexpr int IDC_SIZENESW = 32643;
inline constexpr int IDC_SIZEWE = 32644;
inline constexpr int IDC_SIZENS = 32645;
inline constexpr int IDC_SIZEALL = 32646;
inline constexpr int IDC_NO = 32648;
inline constexpr int IDC_HAND = 32649;
inline constexpr int IDC_APPSTARTING = 32650;
inline constexpr int IDC_HELP = 32651;

// --- packing ---------------------------------------------------------------
constexpr std::uint16_t LoWord(std::uintptr_t v) { return static_cast<std::uint16_t>(v & 0xFFFF); }
// Bits 16..31; anything above bit 31 of a 64-bit value is dropped.
constexpr std::uint16_t HiWord(std::uintptr_t v) { return static_cast<std::uint16_t>((v >> 16) & 0xFFFF); }
// Each half is cut to 16 bits before the high one is shifted, so a negative low word cannot spill
// into the high one: MakeLParam(-1, 2) is 0x0002FFFF.
constexpr LParam MakeLParam(int low, int high) {
  return static_cast<LParam>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(low)) |
                             (static_cast<std::uint32_t>(static_cast<std::uint16_t>(high)) << 16));
}
// The same 32 bits as MakeLParam, as a wparam, for messages that pack two words there.
constexpr WParam MakeWParam(int low, int high) { return static_cast<WParam>(MakeLParam(low, high)); }
// Signed coordinates out of a mouse message's lparam (x the low word, y the high).
constexpr int XFromLParam(LParam lp) { return static_cast<std::int16_t>(LoWord(static_cast<std::uintptr_t>(lp))); }
// As XFromLParam, from the high word: MakeLParam(-5, 7) gives y = 7.
constexpr int YFromLParam(LParam lp) { return static_cast<std::int16_t>(HiWord(static_cast<std::uintptr_t>(lp))); }
// The signed wheel distance out of WM_MOUSEWHEEL's wparam.
constexpr int WheelDeltaFromWParam(WParam wp) { return static_cast<std::int16_t>(HiWord(wp)); }

}  // namespace vidmora::platform
