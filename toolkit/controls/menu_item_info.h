// One entry of a popup menu: its text, picture, state, type and what
// choosing it does.
//
// A plain value; safe to copy on any thread, used on the UI thread.
#pragma once

#include <functional>
#include <string>

#include "text/text.h"
#include "toolkit/core/colour.h"
#include "toolkit/core/text_drawing.h"

namespace vidmora::toolkit {

class PopupMenu;

// The states of an item: normal, checked (the check mark replaces its
// picture), disabled (drawn, but it does not respond), and left out of the
// menu's size (its row still exists, below the others).
enum MenuItemState : int { kItemNormal = 0, kItemChecked = 4, kItemDisabled = -1, kItemUnsized = 5 };

enum class MenuItemType : int { kCommand = 0, kSeparator = 1, kSubMenu = 2 };

struct MenuItemInfo {
    // "&" marks the accelerator letter, drawn underlined.
    std::u16string text;
    ByteArray image;  // a picture file's bytes for the icon strip; empty = none
    int state = kItemNormal;
    MenuItemType type = MenuItemType::kCommand;
    // In command mode the choice reaches the owner window as WM_COMMAND with
    // `command` (and the control the menu was opened over); otherwise
    // `routine` is called.
    bool command_mode = true;
    int command = 0;
    std::function<void()> routine;
    PopupMenu* sub_menu = nullptr;
    Argb text_colour = 0xD2000000;
    int effect_kind = kEffectNone;  // a TextEffect
    Argb effect_colour = 0;
    // The fill of the hot row; 0 = the menu's background colour at alpha 225.
    Argb highlight = 0;
};

}  // namespace vidmora::toolkit
