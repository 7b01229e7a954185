/*
 * Turns a list of MenuItemInfo records into a popup menu window and runs it to completion. Popup
 * (root level) and ShowSubMenu (beside a parent's focused row) work out the colour and placement,
 * then call Show. Show creates the port and links it to the other levels through id-valued window
 * properties. It then attaches a HostWindow with the background painter and the shared
 * MenuWindowHook, builds one MenuItem row per record, presents the window, and runs a nested loop
 * until the window is gone. The edit boxes' menu is one static PopupMenu, filled by a builder
 * registered at start-up.
 */
#include "toolkit/controls/popup_menu.h"

#include <algorithm>
#include <memory>

#include "toolkit/controls/menu_item.h"
#include "toolkit/core/drawing.h"
#include "toolkit/core/host_window.h"
#include "toolkit/core/resources.h"
#include "toolkit/core/text_drawing.h"

namespace vidmora::toolkit {
namespace {

// Used both by MenuSize and by the row layout in Show, so the window height and the row positions
// agree.
constexpr int kRowHeight = 22;
constexpr int kSeparatorHeight = 3;
// Alpha of the whole layered menu window, passed to the host when it is attached.
constexpr int kMenuWindowAlpha = 240;

// Can be null for a window with no toolkit host, so callers check it.
HostWindow* HostOf(const WindowPort& w) { return HostWindow::FromWindow(&w); }

// A window counts as a menu when it carries a non-zero root property; Show sets one on every menu
// window it creates, and WM_DESTROY removes it.
bool IsMenuWindow(const WindowPort& any, Word id) {
    WindowPort* w = any.FindWindow(id);
    return w && w->GetProperty(kMenuRootProperty) != 0;
}

// The key and activation rules every menu window shares.
Word MenuWindowHook(WindowPort& window, unsigned message, Word wparam, Word lparam) {
    switch (message) {
    // On deactivation (low word of wparam zero), lparam is the window gaining activation; when
    // that is another menu level, the keys only moved between levels and nothing closes.
    case platform::WM_ACTIVATE:
        // Another of our windows became active: unless it is one of the
        // menus, every level closes.
        if ((wparam & 0xFFFF) == 0 && !IsMenuWindow(window, lparam)) {
            // The close is posted, so it runs after this activation message. Once the root is
            // destroyed, its WM_DESTROY destroys its open sub-menu, and each level does the same
            // for its own.
            if (WindowPort* root = MenuPropertyWindow(window, kMenuRootProperty)) root->Post(platform::WM_CLOSE, 0, 0);
        }
        break;
    case platform::WM_KEYDOWN:
        if (wparam == platform::VK_ESCAPE) {
            // Only this level closes; the keys sit in the innermost open level, so Esc peels off
            // one level at a time.
            window.Post(platform::WM_CLOSE, 0, 0);
            return 0;
        }
        // Plain letters reach the host's accelerator lookup.
        window.Send(platform::WM_SYSCHAR, wparam, lparam);
        break;
    case platform::WM_CLOSE:
        // A close that arrives while the window still wipes in waits for
        // the wipe (the host's animator holds it and sends it again after
        // the last frame): the keys stay here meanwhile.
        if (HostWindow* host = HostOf(window); host && host->animator().showing()) break;
        // A closing sub-menu hands the keys back to its parent first, so that
        // losing them does not read as another window taking over.
        if (WindowPort* parent = window.Owner(); parent && parent->IsWindow() && IsMenuWindow(window, parent->Id()))
            parent->TakeFocus();
        break;
    case platform::WM_DESTROY:
        // A closing level takes its open sub-menu with it.
        if (WindowPort* sub = MenuPropertyWindow(window, kMenuSubProperty)) sub->Destroy();
        // With the properties gone, nothing looked up by this window's id still reads as a menu
        // link.
        for (const char* name : {kMenuRootProperty, kMenuSubProperty, kMenuActiveRowProperty, kMenuEventProperty,
                                 kMenuColourProperty, kMenuFlagsProperty})
            window.RemoveProperty(name);
        break;
    default:
        break;
    }
    return -1;
}

}  // namespace

// Properties hold window ids, resolved on every call, so a property naming a window that no longer
// exists yields nullptr.
WindowPort* MenuPropertyWindow(const WindowPort& window, const char* name) {
    return window.FindWindow(window.GetProperty(name));
}

// --- the item table ---------------------------------------------------------

int PopupMenu::AddMenuItem(MenuItemInfo item) {
    if (item.highlight == 0 && menu_colour_ != 0) item.highlight = menu_colour_;
    items_.push_back(std::move(item));
    return Count();
}

// The narrow text is stored as UTF-16; rows and MenuSize work from that wide text.
int PopupMenu::AddMenuItem(const Text& text, int command, int state, MenuItemType type) {
    MenuItemInfo item;
    item.text = AnsiToWide(text);
    item.command = command;
    item.state = state;
    item.type = type;
    return AddMenuItem(std::move(item));
}

// Indices are 1-based (ValidIndex). Returns 1 once the item is erased, or 0 for an index out of
// range, leaving the list unchanged.
int PopupMenu::RemoveMenuItem(int index) {
    if (!ValidIndex(index)) return 0;
    items_.erase(items_.begin() + (index - 1));
    return 1;
}

void PopupMenu::ClearMenu() { items_.clear(); }

// Getter and setter in one. With a value, it stores the value first and then returns the stored
// state. An invalid index returns 0 and stores nothing.
int PopupMenu::MenuItemState(int index, std::optional<int> value) {
    if (!ValidIndex(index)) return 0;
    if (value) items_[index - 1].state = *value;
    return items_[index - 1].state;
}

// Stored wide, returned converted back to narrow text; an invalid index gives an empty Text.
Text PopupMenu::MenuItemText(int index, std::optional<Text> text) {
    if (!ValidIndex(index)) return {};
    if (text) items_[index - 1].text = AnsiToWide(*text);
    return WideToAnsi(items_[index - 1].text);
}

std::u16string PopupMenu::MenuItemWideText(int index, std::optional<std::u16string> text) {
    if (!ValidIndex(index)) return {};
    if (text) items_[index - 1].text = *text;
    return items_[index - 1].text;
}

ByteArray PopupMenu::MenuItemImage(int index, std::optional<ByteArray> bytes) {
    if (!ValidIndex(index)) return {};
    if (bytes) items_[index - 1].image = *bytes;
    return items_[index - 1].image;
}

// Only items whose highlight is 0 are filled, so explicit per-item highlights, and any filled in
// from an earlier menu colour, are kept. Items added later get the colour in AddMenuItem.
void PopupMenu::SetMenuColour(Argb colour) {
    menu_colour_ = colour;
    for (MenuItemInfo& item : items_)
        if (item.highlight == 0) item.highlight = colour;
}

// --- size and placement -----------------------------------------------------

Size PopupMenu::MenuSize() const {
    // Height is the sum of the rows and separators plus 16, for the 8-pixel margins above and
    // below (Show starts rows at y = 8). Width is min_width_ when set. Otherwise it is the widest
    // text plus 50, plus 15 if any item opens a sub-menu. Example: two rows, one separator and a
    // widest text of 80: height 22 + 22 + 3 + 16 = 63, width 130.
    int width = min_width_, height = 0;
    bool sub_menus = false;
    TextFormat format(kFormatNoWrap);
    format.SetHotkeyPrefix(kHotkeyShow);
    for (const MenuItemInfo& item : items_) {
        // Items in the kItemUnsized state add neither height nor width.
        if (item.state == kItemUnsized) continue;
        if (item.type == MenuItemType::kSeparator) {
            height += kSeparatorHeight;
            continue;
        }
        height += kRowHeight;
        if (min_width_ == 0) {
            // Measured without a graphics target, in an empty layout rectangle, with the hotkey
            // prefix shown as the rows draw it. A failed measurement leaves the width as it was.
            std::optional<RectF> r = MeasureText(nullptr, item.text, DefaultFont(), format, RectF{});
            if (r) width = std::max(width, static_cast<int>(r->width) + 50);
            if (item.type == MenuItemType::kSubMenu) sub_menus = true;
        }
    }
    height += 16;
    if (sub_menus) width += 15;
    return {width, height};
}

// A given point is used exactly. A pointer position is flipped left when the menu would pass the
// work area's right edge by more than 5, and moved up so that its bottom sits 5 below the pointer
// when it would pass the bottom. Example: pointer x 1800, width 150, right edge 1920: 1800 + 150 -
// 5 > 1920, so x becomes 1650 and to_the_left is set.
MenuPlacement PopupMenu::RootPlacement(Point at, bool at_pointer, Size size, RectF work) {
    MenuPlacement p{at, false};
    if (!at_pointer) return p;
    if (at.x + size.width - 5 > work.Right()) {
        p.position.x = at.x - size.width;
        p.to_the_left = true;
    }
    if (at.y + size.height > work.Bottom()) p.position.y = at.y - size.height + 5;
    return p;
}

// row is in the parent's host coordinates and is added to the parent's screen origin. The sub-menu
// overlaps the parent's right edge by 10 and starts 7 above the row, or overlaps its left edge by
// 10 when flipped. Near the bottom, its bottom is aligned 7 below the row's bottom.
MenuPlacement PopupMenu::SubPlacement(Rect parent, RectF row, Size size, RectF work) {
    MenuPlacement p;
    p.position.x = parent.x + parent.width - 10;
    p.position.y = parent.y + static_cast<int>(row.top) - 7;
    if (p.position.x + size.width - 5 > work.Right()) {
        p.position.x = parent.x - size.width + 10;
        p.to_the_left = true;
    }
    if (p.position.y + size.height > work.Bottom())
        p.position.y = parent.y + static_cast<int>(row.top + row.height) - size.height + 7;
    return p;
}

// --- showing ----------------------------------------------------------------

void PopupMenu::Popup(WindowPort* owner, int x, int y) {
    if (window_ || !owner) return;  // already shown, or nowhere to show it
    // (0, 0) means the pointer position, which is the only case RootPlacement keeps on screen.
    const bool at_pointer = x == 0 && y == 0;
    Point at = at_pointer ? owner->CursorScreenPosition() : Point{x, y};
    MenuPlacement placement = RootPlacement(at, at_pointer, MenuSize(), owner->WorkArea());
    // Strip colour, from weakest to strongest choice: grey, then the owner host's background
    // colour when it has one, then the menu colour with its alpha bits dropped.
    ColorRef strip = 0x808080;
    if (HostWindow* h = HostWindow::FromWindow(owner)) {
        if (h->compositor().background_colour()) strip = *h->compositor().background_colour();
    }
    if (menu_colour_ != 0) strip = menu_colour_ & 0xFFFFFF;
    Show(owner, nullptr, placement, true, strip);
}

void PopupMenu::ShowSubMenu(WindowPort& parent_menu) {
    if (window_) return;
    // The row that opens the sub-menu is the parent's focused control.
    HostWindow* parent_host = HostOf(parent_menu);
    if (!parent_host) return;
    // Without a host or a focused row control, nothing is shown.
    Control* row = handles::FindControl(parent_host->input().focused());
    if (!row) return;
    MenuPlacement placement = SubPlacement(parent_menu.ScreenRect(), row->bounds(), MenuSize(), parent_menu.WorkArea());
    // A sub-menu takes the parent's strip colour unless it has a menu colour of its own. It is
    // made by the parent, under the parent's owner.
    ColorRef strip = static_cast<ColorRef>(parent_menu.GetProperty(kMenuColourProperty));
    if (menu_colour_ != 0) strip = menu_colour_ & 0xFFFFFF;
    Show(parent_menu.Owner(), &parent_menu, placement, false, strip);
}

void PopupMenu::Show(WindowPort* owner, WindowPort* parent_menu, MenuPlacement placement, bool popup,
                     ColorRef strip) {
    // The popup is created by the parent menu when there is one, else by the owner.
    const Size size = MenuSize();
    WindowPort* maker = parent_menu ? parent_menu : owner;
    if (!maker) return;
    std::unique_ptr<WindowPort> port =
        maker->CreatePopup({{placement.position.x, placement.position.y, size.width, size.height}, "Da_DuradoVE_Menu"});
    if (!port) return;
    // window_ is set as soon as the port exists, so a second Popup or ShowSubMenu during the
    // nested loop returns early. Each later exit clears it again.
    window_ = port.get();
    // raw is captured by the paint handler, the window hook and on_screen, all held by the host,
    // which is released before the port at the end.
    WindowPort* const raw = port.get();

    port->SetProperty(kMenuFlagsProperty, 1);
    // A root menu is its own root. A sub-menu takes its parent's root, or the parent itself, and
    // the parent records it as its open sub-menu.
    WindowPort* root = raw;
    if (parent_menu) {
        root = MenuPropertyWindow(*parent_menu, kMenuRootProperty);
        if (!root) root = parent_menu;
        parent_menu->SetProperty(kMenuSubProperty, port->Id());
    }
    port->SetProperty(kMenuRootProperty, root->Id());
    port->SetProperty(kMenuColourProperty, static_cast<Word>(strip));

    if (popup && owner) {
        // The control under the pointer gets the focus, so that a command
        // reaches the control that was right-clicked.
        HostWindow* owner_host = HostOf(*owner);
        if (owner_host) {
            Point p = owner->CursorScreenPosition();
            Rect r = owner->ScreenRect();
            ControlHandle under = HitTest(*owner_host, static_cast<float>(p.x - r.x), static_cast<float>(p.y - r.y));
            // The event property holds the handle that was hit (0 for none); the owner is told of
            // a focus change only when a control was hit.
            port->SetProperty(kMenuEventProperty, static_cast<Word>(under));
            if (under) owner->Send(EvFocusGained, 0, static_cast<Word>(under));
        }
    }

    auto host = std::make_unique<HostWindow>();
    Painter painter = painter_;
    // The cairo context arrives as a Word. A painter set with SetMenuPainter replaces
    // MenuBackground entirely.
    host->compositor().SetBackgroundPaintedHandler([raw, painter, strip](Word, Word graphics, Word w, Word h) {
        auto* cr = reinterpret_cast<cairo_t*>(graphics);
        if (painter)
            painter(*raw, cr, static_cast<int>(w), static_cast<int>(h));
        else
            MenuBackground(cr, static_cast<int>(w), static_cast<int>(h), strip);
    });
    // A plain, fixed, undraggable frame with the host's edge effects off, and the strip colour as
    // the host colour.
    AttachOptions a;
    a.colour = strip;
    a.frame_flags = 0;
    a.window_alpha = kMenuWindowAlpha;
    a.frame_style = FrameStyle::kPlain;
    a.resizable = false;
    a.caption_drag = false;
    a.edge_fade = false;
    a.blur = false;
    a.defer_first_show = false;
    // If the attach fails, the port's unique_ptr releases it on return and window_ is cleared.
    if (!host->Attach(*port, a)) {
        window_ = nullptr;
        return;
    }
    host->SetWindowHook([raw](Word, Word message, Word wparam, Word lparam) {
        return MenuWindowHook(*raw, static_cast<unsigned>(message), wparam, lparam);
    });

    // Rows from the top: separators thin and indented past the icon strip.
    // The window is composed and shown once, when every row is drawn: a
    // layered window is updated whole each time it is shown.
    host->compositor().set_suspended(true);
    // The row controls live until the nested loop ends, and are cleared before their host.
    std::vector<std::unique_ptr<MenuItem>> rows;
    // Rows start at 8, matching the 16 added in MenuSize. Separators start at 33, past the 24-wide
    // icon strip that MenuBackground draws from 8; other rows start at 8.
    int y = 8;
    for (const MenuItemInfo& item : items_) {
        auto row = std::make_unique<MenuItem>();
        if (item.type == MenuItemType::kSeparator) {
            row->CreateMenuItem(port.get(), 33, y, size.width - 40, kSeparatorHeight, item);
            y += kSeparatorHeight;
        } else {
            row->CreateMenuItem(port.get(), 8, y, size.width - 16, kRowHeight, item);
            y += kRowHeight;
        }
        if (item.state == kItemDisabled) row->Disabled(true);
        rows.push_back(std::move(row));
    }
    host->compositor().set_suspended(false);
    host->compositor().ComposeRect({0, 0, float(size.width), float(size.height)}, Redraw::kLater);
    // Runs after the rows are composed but before the window is presented; popup tells a root menu
    // from a sub-menu.
    if (shown_handler_) shown_handler_(*port, popup);

    // Shown whole: presented, active and with the keys.
    HostWindow* shown_host = host.get();
    // Checks IsWindow first because after a wipe it runs later, when the window may already be
    // gone.
    auto on_screen = [raw, shown_host] {
        if (!raw->IsWindow()) return;
        shown_host->compositor().Present();
        raw->Activate();
        raw->TakeFocus();
    };
    if (popup) {
        port->Show(true);
        on_screen();
    } else {
        // A menu opening rightwards wipes in from its left and closes wiping from its right, and
        // the reverse when it opened leftwards. 100 is passed as the show animation's length.
        host->animator().SetCloseAnimation(placement.to_the_left ? WindowAnimation::kWipeFromLeft
                                                                 : WindowAnimation::kWipeFromRight);
        port->ShowWithoutActivating();
        // Keys typed while the wipe runs belong to the new level.
        port->TakeFocus();
        // The wipe's frames run in the loop below; the window is presented
        // after the last one.
        host->animator().ShowAnimated(placement.to_the_left ? WindowAnimation::kWipeFromRight
                                                            : WindowAnimation::kWipeFromLeft,
                                      100, on_screen);
    }

    // Nested loop: Show returns only when this window is gone, whichever path closed it.
    port->RunLoopUntil([&] { return !port->IsWindow(); });
    window_ = nullptr;
    if (port->IsWindow()) port->Destroy();
    rows.clear();
    host.reset();
    port.reset();
    // The parent level takes the keyboard again.
    if (parent_menu && parent_menu->IsWindow()) {
        // A sub-menu property that no longer resolves is reset to 0, so the parent names no
        // window.
        if (MenuPropertyWindow(*parent_menu, kMenuSubProperty) == nullptr) parent_menu->SetProperty(kMenuSubProperty, 0);
        parent_menu->TakeFocus();
    }
}

// --- painting ---------------------------------------------------------------

void MenuBackground(cairo_t* cr, int w, int h, ColorRef strip) {
    // Cleared to transparent, so the 6-pixel margin around the body holds only the shadow rings.
    Clear(cr, 0x00FFFFFF);
    const RectF body{6, 6, static_cast<float>(w - 12), static_cast<float>(h - 12)};
    FillRoundRect(cr, body, 4, 0xEAFFFFFF);
    DrawRoundRect(cr, body, 4, 0x7D000000);
    const struct {
        float diameter;
        int alpha;
    } shadow[] = {{7, 35}, {10, 15}, {13, 5}};
    RectF r = body;
    for (const auto& s : shadow) {
        r = {r.left - 1, r.top - 1, r.width + 2, r.height + 2};
        DrawRoundRect(cr, r, s.diameter, WithAlpha(0, s.alpha));
    }
    // The icon strip: 24 wide, 8 in from the left and top, filled with the strip colour at alpha
    // 102 and outlined at 51.
    const RectF icons{8, 8, 24, static_cast<float>(h - 16)};
    FillRoundRect(cr, icons, 3, MakeArgb(strip, 102));
    DrawRoundRect(cr, icons, 3, MakeArgb(strip, 51));
}

// --- the edit menu ----------------------------------------------------------

namespace {

// One function-static menu shared by every edit box, made on first use.
PopupMenu& EditMenuObject() {
    static PopupMenu menu;
    return menu;
}

// Refills from scratch. An entry with empty text becomes a separator; any other becomes a command
// item whose command is the key code.
void FillEditMenu(const std::vector<EditMenuItem>& entries) {
    PopupMenu& menu = EditMenuObject();
    menu.ClearMenu();
    for (const EditMenuItem& e : entries) {
        if (e.text.empty())
            menu.AddMenuItem(Text(), 0, kItemNormal, MenuItemType::kSeparator);
        else
            menu.AddMenuItem(e.text, e.keyCode);
    }
}

// The start-up fills the menu through its hook; registering it is enough
// for any program that links the edit box.
const bool kEditMenuRegistered = [] {
    SetEditMenuBuilder(FillEditMenu);
    return true;
}();

}  // namespace

// Null until the toolkit has started. The menu is filled here when it is empty, whether the
// start-up builder has not run or the menu was cleared.
PopupMenu* EditMenu() {
    if (!ToolkitStarted()) return nullptr;
    if (EditMenuObject().Count() == 0) FillEditMenu(EditMenuItems());
    return &EditMenuObject();
}

}  // namespace vidmora::toolkit
