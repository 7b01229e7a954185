// Virtual-key codes from keysyms, and the key state. The key state comes
// from the events the connection receives anyway, never from a round trip
// to the server: the keys go down and up with KeyPress and KeyRelease, the
// whole keyboard's state arrives as KeymapNotify right after the focus comes
// to one of our windows (every window selects it), and nothing counts as
// down once the focus has gone (the keys then go to another program).

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <array>
#include <vector>

#include "platform/input.h"
#include "platform/x11_internal.h"

namespace vidmora::platform {

namespace {

struct KeysymVk {
  KeySym keysym;
  int vk;
};

constexpr KeysymVk kTable[] = {
    {XK_BackSpace, VK_BACK}, {XK_Tab, VK_TAB}, {XK_ISO_Left_Tab, VK_TAB},
    {XK_Clear, VK_CLEAR}, {XK_Return, VK_RETURN}, {XK_KP_Enter, VK_RETURN},
    {XK_Shift_L, VK_SHIFT}, {XK_Shift_R, VK_SHIFT},
    {XK_Control_L, VK_CONTROL}, {XK_Control_R, VK_CONTROL},
    {XK_Alt_L, VK_MENU}, {XK_Alt_R, VK_MENU}, {XK_Meta_L, VK_MENU}, {XK_Meta_R, VK_MENU},
    {XK_ISO_Level3_Shift, VK_MENU},
    {XK_Pause, VK_PAUSE}, {XK_Caps_Lock, VK_CAPITAL}, {XK_Escape, VK_ESCAPE},
    {XK_space, VK_SPACE}, {XK_Prior, VK_PRIOR}, {XK_Next, VK_NEXT},
    {XK_End, VK_END}, {XK_Home, VK_HOME},
    {XK_Left, VK_LEFT}, {XK_Up, VK_UP}, {XK_Right, VK_RIGHT}, {XK_Down, VK_DOWN},
    {XK_Print, VK_SNAPSHOT}, {XK_Insert, VK_INSERT}, {XK_Delete, VK_DELETE},
    {XK_Super_L, VK_LWIN}, {XK_Super_R, VK_RWIN}, {XK_Menu, VK_APPS},
    {XK_KP_Multiply, VK_MULTIPLY}, {XK_KP_Add, VK_ADD}, {XK_KP_Separator, VK_SEPARATOR},
    {XK_KP_Subtract, VK_SUBTRACT}, {XK_KP_Decimal, VK_DECIMAL}, {XK_KP_Divide, VK_DIVIDE},
    {XK_KP_Home, VK_HOME}, {XK_KP_End, VK_END}, {XK_KP_Prior, VK_PRIOR}, {XK_KP_Next, VK_NEXT},
    {XK_KP_Left, VK_LEFT}, {XK_KP_Up, VK_UP}, {XK_KP_Right, VK_RIGHT}, {XK_KP_Down, VK_DOWN},
    {XK_KP_Insert, VK_INSERT}, {XK_KP_Delete, VK_DELETE}, {XK_KP_Begin, VK_CLEAR},
    {XK_Num_Lock, VK_NUMLOCK}, {XK_Scroll_Lock, VK_SCROLL},
    {XK_semicolon, VK_OEM_1}, {XK_colon, VK_OEM_1},
    {XK_equal, VK_OEM_PLUS}, {XK_plus, VK_OEM_PLUS},
    {XK_comma, VK_OEM_COMMA}, {XK_less, VK_OEM_COMMA},
    {XK_minus, VK_OEM_MINUS}, {XK_underscore, VK_OEM_MINUS},
    {XK_period, VK_OEM_PERIOD}, {XK_greater, VK_OEM_PERIOD},
    {XK_slash, VK_OEM_2}, {XK_question, VK_OEM_2},
    {XK_grave, VK_OEM_3}, {XK_asciitilde, VK_OEM_3},
    {XK_bracketleft, VK_OEM_4}, {XK_braceleft, VK_OEM_4},
    {XK_backslash, VK_OEM_5}, {XK_bar, VK_OEM_5},
    {XK_bracketright, VK_OEM_6}, {XK_braceright, VK_OEM_6},
    {XK_apostrophe, VK_OEM_7}, {XK_quotedbl, VK_OEM_7},
};

// Keycodes that make each virtual key, for the global key state. The
// left/right variants map to their own keysyms.
std::array<std::vector<KeyCode>, 256> g_keycodes;

void AddKeycodes(::Display* d, int vk, KeySym keysym) {
  KeyCode code = XKeysymToKeycode(d, keysym);
  if (code) g_keycodes[vk].push_back(code);
}

}  // namespace

int x11::VirtualKeyFromKeysym(KeySym ks) {
  if (ks >= XK_a && ks <= XK_z) return static_cast<int>('A' + (ks - XK_a));
  if (ks >= XK_A && ks <= XK_Z) return static_cast<int>('A' + (ks - XK_A));
  if (ks >= XK_0 && ks <= XK_9) return static_cast<int>('0' + (ks - XK_0));
  if (ks >= XK_KP_0 && ks <= XK_KP_9) return static_cast<int>(VK_NUMPAD0 + (ks - XK_KP_0));
  if (ks >= XK_F1 && ks <= XK_F24) return static_cast<int>(VK_F1 + (ks - XK_F1));
  for (const auto& entry : kTable) {
    if (entry.keysym == ks) return entry.vk;
  }
  return 0;
}

void x11::InitKeyState(::Display* d) {
  for (auto& codes : g_keycodes) codes.clear();
  int min_code = 0, max_code = 0;
  XDisplayKeycodes(d, &min_code, &max_code);
  for (int code = min_code; code <= max_code; ++code) {
    KeySym ks = XkbKeycodeToKeysym(d, static_cast<KeyCode>(code), 0, 0);
    int vk = VirtualKeyFromKeysym(ks);
    if (vk > 0 && vk < 256) g_keycodes[vk].push_back(static_cast<KeyCode>(code));
    // The keypad's digits are its second level.
    KeySym second = XkbKeycodeToKeysym(d, static_cast<KeyCode>(code), 0, 1);
    if (second >= XK_KP_0 && second <= XK_KP_9) {
      g_keycodes[VK_NUMPAD0 + (second - XK_KP_0)].push_back(static_cast<KeyCode>(code));
    }
  }
  AddKeycodes(d, VK_LSHIFT, XK_Shift_L);
  AddKeycodes(d, VK_RSHIFT, XK_Shift_R);
  AddKeycodes(d, VK_LCONTROL, XK_Control_L);
  AddKeycodes(d, VK_RCONTROL, XK_Control_R);
  AddKeycodes(d, VK_LMENU, XK_Alt_L);
  AddKeycodes(d, VK_RMENU, XK_Alt_R);
}

namespace {

bool KeyBit(const std::array<unsigned char, 32>& keys, unsigned code) {
  return code < 256 && (keys[code / 8] & (1u << (code % 8))) != 0;
}

void SetKeyBit(std::array<unsigned char, 32>& keys, unsigned code, bool down) {
  if (code >= 256) return;
  const auto bit = static_cast<unsigned char>(1u << (code % 8));
  keys[code / 8] = down ? (keys[code / 8] | bit) : (keys[code / 8] & ~bit);
}

// Without detectable auto-repeat, a held key repeats as a release and a
// press with the same time, sent together: the release is no release.
bool IsRepeatRelease(::Display* d, const XKeyEvent& release) {
  if (XEventsQueued(d, QueuedAfterReading) == 0) return false;
  XEvent next;
  XPeekEvent(d, &next);
  return next.type == KeyPress && next.xkey.keycode == release.keycode && next.xkey.time == release.time;
}

// A release with no press behind it within this time was a real one.
constexpr auto kRepeatPressWait = std::chrono::milliseconds(50);

void ReleasePendingKey(DisplayConnection::Impl& c) {
  if (c.pending_release.code == 0) return;
  SetKeyBit(c.key_vector, c.pending_release.code, false);
  c.pending_release.code = 0;
}

void SettlePendingRelease(DisplayConnection::Impl& c) {
  if (std::chrono::steady_clock::now() - c.pending_release.read_at >= kRepeatPressWait) ReleasePendingKey(c);
}

}  // namespace

void x11::NoteKeyboardEvent(const XEvent& e) {
  auto* c = Connection();
  if (!c) return;
  switch (e.type) {
    case KeyPress:
      if (c->pending_release.code == e.xkey.keycode) c->pending_release.code = 0;
      SetKeyBit(c->key_vector, e.xkey.keycode, true);
      break;
    case KeyRelease:
      if (!c->detectable_repeat) {
        if (IsRepeatRelease(c->display, e.xkey)) break;
        // The repeat's press may still be on its way: decided when asked.
        ReleasePendingKey(*c);
        c->pending_release = {e.xkey.keycode, std::chrono::steady_clock::now()};
        break;
      }
      SetKeyBit(c->key_vector, e.xkey.keycode, false);
      break;
    case FocusIn:
      // The keyboard's state follows at once as KeymapNotify.
      c->keyboard_ours = true;
      break;
    case FocusOut:
      // Keys released elsewhere would never be heard of; when the focus
      // moves on to another of our windows, its FocusIn and KeymapNotify
      // come right after this.
      c->keyboard_ours = false;
      c->key_vector.fill(0);
      c->pending_release.code = 0;
      break;
    case KeymapNotify:
      // Also sent when the pointer enters a window: only the state of a
      // keyboard whose events come to us counts.
      if (c->keyboard_ours) {
        for (std::size_t i = 1; i < c->key_vector.size(); ++i) {
          c->key_vector[i] = static_cast<unsigned char>(e.xkeymap.key_vector[i]);
        }
      }
      break;
    default:
      break;
  }
}

std::int16_t GetAsyncKeyState(int virtual_key) {
  auto* c = x11::Connection();
  ::Display* d = x11::GetDisplay();
  if (!c || !d || virtual_key <= 0 || virtual_key > 255) return 0;
  constexpr std::int16_t kDown = kKeyDownBit;
  if (virtual_key == VK_LBUTTON || virtual_key == VK_RBUTTON || virtual_key == VK_MBUTTON) {
    ::Window root, child;
    int rx, ry, x, y;
    unsigned mask = 0;
    XQueryPointer(d, x11::Root(), &root, &child, &rx, &ry, &x, &y, &mask);
    unsigned bit = virtual_key == VK_LBUTTON ? Button1Mask
                   : virtual_key == VK_RBUTTON ? Button3Mask
                                               : Button2Mask;
    return (mask & bit) ? kDown : 0;
  }
  SettlePendingRelease(*c);
  for (KeyCode code : g_keycodes[virtual_key]) {
    if (KeyBit(c->key_vector, code)) return kDown;
  }
  return 0;
}

}  // namespace vidmora::platform
