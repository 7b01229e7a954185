// The toolkit's context menu. Not a control: a list of MenuItemInfo records
// that, when shown, becomes a small top-level popup window of its own (a
// toolkit host with one MenuItem row per record) and runs a nested loop
// until that window is gone. Rows can open sub-menus (other PopupMenu
// objects) in further windows; Esc closes the innermost level, activating
// any window that is not a menu closes them all. The chosen command reaches
// the owner window as WM_COMMAND, which the owner's host hands to its
// focused control: Popup first focuses the control under the pointer, so the
// edit box that was right-clicked gets the command.
//
// Menu windows find each other through window properties: every menu window
// names its root ("Da_DuradoVE_Host"), its open sub-menu window
// ("Da_DuradoVE_Sub") and the row that opened it ("Da_DuradoVE_Act"); the
// root names the control it was opened over ("Da_DuradoVE_Event").
//
// The menu reaches its windows only through the window port: it asks the
// owner's port for a popup, and finds the other levels by the ids kept in
// those properties (WindowPort::FindWindow).
//
// Thread contract: UI thread only. Popup and ShowSubMenu return when their
// window has closed; the chosen command has been delivered by then.
#pragma once

#include <cairo.h>

#include <functional>
#include <optional>
#include <vector>

#include "text/text.h"
#include "toolkit/controls/menu_item_info.h"
#include "toolkit/core/geometry.h"
#include "toolkit/core/handles.h"

namespace vidmora::toolkit {

class WindowPort;

// The window properties of menu windows.
inline constexpr const char* kMenuFlagsProperty = "Ex_Wnd_Flags";
inline constexpr const char* kMenuRootProperty = "Da_DuradoVE_Host";
inline constexpr const char* kMenuEventProperty = "Da_DuradoVE_Event";
inline constexpr const char* kMenuSubProperty = "Da_DuradoVE_Sub";
inline constexpr const char* kMenuActiveRowProperty = "Da_DuradoVE_Act";
inline constexpr const char* kMenuColourProperty = "Da_DuradoVE_pWnd";

// The window a menu window's property names (by its id), or nullptr.
WindowPort* MenuPropertyWindow(const WindowPort& window, const char* name);

// Where a menu window goes and whether it opened to the left.
struct MenuPlacement {
    Point position;
    bool to_the_left = false;
    bool operator==(const MenuPlacement&) const = default;
};

class PopupMenu {
public:
    using ShownHandler = std::function<void(WindowPort& window, bool popup)>;
    using Painter = std::function<void(WindowPort& window, cairo_t* graphics, int width, int height)>;

    PopupMenu() = default;
    PopupMenu(const PopupMenu&) = delete;
    PopupMenu& operator=(const PopupMenu&) = delete;

    // Shown as a sub-menu of a menu window, beside its focused row.
    void ShowSubMenu(WindowPort& parent_menu);
    // Shown at a screen point, or (both 0) at the pointer kept on screen.
    void Popup(WindowPort* owner, int x = 0, int y = 0);

    int AddMenuItem(MenuItemInfo item);
    // A command item by its parts; the text is GBK.
    int AddMenuItem(const Text& text, int command, int state = kItemNormal,
                    MenuItemType type = MenuItemType::kCommand);
    int RemoveMenuItem(int index);
    void ClearMenu();
    int MenuItemState(int index, std::optional<int> value = std::nullopt);
    Text MenuItemText(int index, std::optional<Text> text = std::nullopt);
    std::u16string MenuItemWideText(int index, std::optional<std::u16string> text = std::nullopt);
    ByteArray MenuItemImage(int index, std::optional<ByteArray> bytes = std::nullopt);
    MenuItemInfo* Item(int index) { return ValidIndex(index) ? &items_[index - 1] : nullptr; }
    int Count() const { return static_cast<int>(items_.size()); }
    void SetMenuColour(Argb colour);
    Argb menu_colour() const { return menu_colour_; }
    bool ValidIndex(int index) const { return index >= 1 && index <= Count(); }
    void SetMinWidth(int width) { min_width_ = width > 0 && width < 50 ? 50 : width; }
    PopupMenu* Handle() { return this; }
    void OnMenuShown(ShownHandler handler) { shown_handler_ = std::move(handler); }
    void SetMenuPainter(Painter painter) { painter_ = std::move(painter); }

    // The window size the items call for.
    Size MenuSize() const;
    // Root placement at a point (pointer or given) within the work area.
    static MenuPlacement RootPlacement(Point at, bool at_pointer, Size size, RectF work);
    // Sub-menu placement beside the row `row` (host coordinates) of the parent
    // menu window `parent` (screen rectangle).
    static MenuPlacement SubPlacement(Rect parent, RectF row, Size size, RectF work);

    // The menu's window while it is shown (nullptr otherwise).
    WindowPort* window() const { return window_; }

private:
    struct Level;
    void Show(WindowPort* owner, WindowPort* parent_menu, MenuPlacement placement, bool popup, Argb strip_colour);

    std::vector<MenuItemInfo> items_;
    int min_width_ = 0;
    ShownHandler shown_handler_;
    Painter painter_;
    Argb menu_colour_ = 0;
    WindowPort* window_ = nullptr;
};

// The default background of a menu window: a translucent white body with a
// soft shadow and the icon strip in the strip colour.
void MenuBackground(cairo_t* graphics, int width, int height, ColorRef strip_colour);

// The edit boxes' shared context menu (cut, copy, paste, a separator,
// select all), filled at toolkit start-up; nullptr before.
PopupMenu* EditMenu();

}  // namespace vidmora::toolkit
