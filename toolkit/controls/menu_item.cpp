/*
 * Paints one menu row and drives its sub-menu and command behaviour on top of the shared button
 * behaviour. Entering a row takes the light from any other lit row and starts a timer whose id is
 * the row's handle. When that timer fires, SubMenuCheck either closes another row's open sub-menu
 * and checks again after kRecheckMs, or, if the pointer still rests on this row, focuses it,
 * records it as the window's active row and shows its sub-menu. The menu window's properties hold
 * the shared state: root window, strip colour, open sub-menu, active row and event control.
 * Activation opens a sub-menu at once or runs the command through RunCommand.
 */
#include "toolkit/controls/menu_item.h"

#include <cmath>

#include "toolkit/controls/list_menu_art.h"
#include "toolkit/controls/popup_menu.h"
#include "toolkit/core/drawing.h"
#include "toolkit/core/host_window.h"
#include "toolkit/core/image.h"
#include "toolkit/core/resources.h"
#include "toolkit/core/text_drawing.h"

namespace vidmora::toolkit {
namespace {

constexpr Argb kSeparatorColour = 0xFEB7C3CC;
constexpr Argb kHotDarkText = 0xFEFFFFFF;
constexpr Argb kHotLightText = 0xE6000000;

// The letter after the first single "&" ("&&" is a literal ampersand).
int AcceleratorOf(const std::u16string& text) {
    // The loop stops one short of the end so text[i + 1] stays in range, and a trailing "&" yields
    // 0. For u"a&&b&c" the pair at index 1 is skipped and the "&" at index 4 returns 'c'.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&') continue;
        if (text[i + 1] == u'&') {
            ++i;
            continue;
        }
        // The code unit is returned as typed; no case folding happens here.
        return text[i + 1];
    }
    return 0;
}

}  // namespace

ControlHandle MenuItem::CreateMenuItem(ParentRef host_window, int left, int top, int width, int height,
                                       MenuItemInfo item, Visibility visibility) {
    item_ = std::move(item);
    CreateOptions o;
    o.visibility = visibility;
    // Separators are created not focusable; commands and sub-menu openers can take focus.
    o.focusability =
        item_.type == MenuItemType::kSeparator ? Focusability::kNotFocusable : Focusability::kFocusable;
    return Create(host_window, MakeRectF(left, top, width, height), ControlKind::kMenuItem, o);
}

void MenuItem::SetItem(MenuItemInfo item) {
    item_ = std::move(item);
    // Paints straight away without forcing the hot look; Hot() still lights the row if it is
    // pressed, hovered or the focused opener of an open sub-menu.
    PaintMenuItem(false);
}

WindowPort* MenuItem::MenuWindow() const { return GetHostWindow(); }

bool MenuItem::Hot() const {
    // A row is lit when the button behaviour draws it in any state but normal, or when it is a
    // sub-menu opener holding input focus, which SubMenuCheck gives it while its sub-menu is open.
    if (item_.type == MenuItemType::kSeparator) return false;
    if (drawn_state() != ButtonState::kNormal) return true;
    // A row whose sub-menu is open stays lit while the pointer is in it.
    HostWindow* h = host();
    return item_.type == MenuItemType::kSubMenu && h && h->input().focused() == CreatedHandle();
}

bool MenuItem::OnCreated() {
    // The first paint follows creation at once.
    if (int key = AcceleratorOf(item_.text); key && host()) host()->input().RegisterAccel(CreatedHandle(), key);
    return true;
}

bool MenuItem::OnPaintRequested() {
    PaintMenuItem(false);
    return true;
}

void MenuItem::PaintMenuItem(bool hot) {
    // force_hot_ is set only around the Repaint call and cleared after it, so only a paint done
    // within that call draws the row forced hot.
    force_hot_ = hot;
    Repaint();
    force_hot_ = false;
}

void MenuItem::OnPaint(PaintContext& context) {
    cairo_t* cr = context.graphics;
    const float w = bounds().width, h = bounds().height;
    // Separators draw only a line near the top and never count as painted hot.
    if (item_.type == MenuItemType::kSeparator) {
        DrawLineF(cr, kSeparatorColour, 0, 1.5f, w - 3, 1.5f);
        painted_hot_ = false;
        return;
    }
    const bool hot = force_hot_ || Hot();
    Argb text_colour = item_.text_colour;
    if (hot) {
        ColorRef strip = 0x808080;
        // Every menu window (one with a root) carries its strip colour.
        if (WindowPort* win = MenuWindow(); win && win->GetProperty(kMenuRootProperty))
            strip = static_cast<ColorRef>(win->GetProperty(kMenuColourProperty));
        // An explicit highlight wins, otherwise the strip colour at alpha 225; the text colour
        // then follows the fill's darkness so it stays readable.
        const Argb fill = item_.highlight ? item_.highlight : MakeArgb(strip, 225);
        text_colour = IsDarkColour(fill) ? kHotDarkText : kHotLightText;
        const RectF row{0, 0, w - 1, h - 1};
        FillRectF(cr, row, fill);
        // The outline is the fill at 82% of its alpha: with the default alpha 225 that is 184.5,
        // cast to 184.
        const int outline_alpha = static_cast<int>(SplitArgb(fill).alpha * 0.82);
        DrawBorder(cr, row, WithAlpha(fill, outline_alpha));
    }
    const bool sub = item_.type == MenuItemType::kSubMenu;
    // Centres the text one pixel low: with h 22 and a font height of 15, t = trunc(3.5 + 1) = 4.
    const float t = std::trunc((h - FontHeight(DefaultFont(), cr)) / 2 + 1);
    TextFormat format(kFormatNoWrap);
    format.SetTrimming(kTrimEllipsisCharacter);
    format.SetHotkeyPrefix(kHotkeyShow);
    // Text starts at x 30, past the 20-pixel icon square, and sub-menu rows leave 12 more pixels
    // on the right for the arrow; with the hotkey prefix shown, "&" underlines the next letter.
    DrawTextEffect(cr, RectF{30, t, w - 30 - (sub ? 12 : 0), h - t}, item_.text, DefaultFont(), text_colour, format,
                   item_.effect_kind,
                   item_.effect_colour ? std::optional<Argb>(item_.effect_colour) : std::nullopt);
    if (sub) {
        const float tip_x = w - 5, tip_y = h / 2 - 1;
        Path arrow;
        // A right-pointing triangle with its tip 5 pixels from the edge, a base 3 pixels back and
        // 7 pixels tall.
        arrow.AddPolygon({{tip_x, tip_y}, {w - 8, tip_y - 3.5f}, {w - 8, tip_y + 3.5f}});
        const Argb colour = hot ? 0xE6FFFFFF : 0x78000000;
        FillPath(cr, arrow, colour);
        DrawPath(cr, arrow, Pen{WithAlpha(colour, static_cast<int>(SplitArgb(colour).alpha * 0.8))});
    }
    const RectF square{2, 1, 20, 20};
    // A checked row shows the check mark in place of its picture; otherwise the picture bytes are
    // decoded again on every paint and clipped to the square.
    if (item_.state == kItemChecked) {
        if (const ImagePtr& mark = MenuCheckMark()) DrawImageStretched(cr, mark->Surface(), square);
    } else if (!item_.image.empty()) {
        auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(item_.image.data()), item_.image.size());
        if (ImagePtr image = LoadImageFromMemory(bytes)) {
            CairoStateSaver saver(cr);
            SetClipRectF(cr, square);
            DrawImageStretched(cr, image->Surface(), square);
        }
    }
    painted_hot_ = hot;
}

bool MenuItem::OnMouseEnter(const CrossingEvent& e) {
    HostWindow* h = host();
    if (h) {
        // A sub-menu row that stayed lit gives the light to this row.
        ControlHandle lit = h->input().focused();
        // Only one row stays lit: a row still holding focus, such as a sub-menu opener, loses it
        // and gets a synthetic leave, so its OnMouseLeave repaints it unlit.
        if (lit && lit != CreatedHandle()) {
            h->input().DropFocus(lit);
            DispatchEvent(lit, EvMouseLeave, 0, 0);
        }
    }
    ButtonBase::OnMouseEnter(e);
    // The timer id is this row's handle, which OnTimer checks before acting.
    if (WindowPort* w = GetHostWindow()) w->SetTimer(CreatedHandle(), kOpenDelayMs, nullptr);
    return true;
}

bool MenuItem::OnMouseLeave(const CrossingEvent& e) {
    ButtonBase::OnMouseLeave(e);
    PaintMenuItem(false);
    return true;
}

bool MenuItem::OnTimer(Word id) {
    if (id != static_cast<Word>(CreatedHandle())) return false;
    // The timer is killed before the check, so each firing runs SubMenuCheck once; the check may
    // set it again for a recheck.
    if (WindowPort* w = GetHostWindow()) w->KillTimer(CreatedHandle());
    SubMenuCheck(false);
    return true;
}

bool MenuItem::OnDestroyed() {
    // Kills any pending open or recheck timer so it cannot fire for a destroyed row.
    if (WindowPort* w = GetHostWindow()) w->KillTimer(CreatedHandle());
    return ButtonBase::OnDestroyed();
}

void MenuItem::SubMenuCheck(bool immediate) {
    WindowPort* win = MenuWindow();
    HostWindow* h = host();
    if (!win || !h) return;
    // While the window has an open sub-menu, the pointer inside it or over its opener row keeps it
    // open; anywhere else closes it.
    if (WindowPort* sub = MenuPropertyWindow(*win, kMenuSubProperty); sub && sub->IsWindow()) {
        const Point p = win->CursorScreenPosition();
        const Rect s = sub->ScreenRect();
        const Rect me = win->ScreenRect();
        auto* opener = handles::FindControl(static_cast<ControlHandle>(win->GetProperty(kMenuActiveRowProperty)));
        if (s.Contains(p)) {
            // The pointer went on into the sub-menu: its row stays lit.
            if (opener) {
                // Focus keeps the opener lit through Hot(), and the synthetic leave repaints it
                // through OnMouseLeave.
                h->input().FocusControl(opener->CreatedHandle(), FocusBy::kProgram);
                DispatchEvent(opener->CreatedHandle(), EvMouseLeave, 0, 0);
            }
            return;
        }
        const bool over_opener =
            opener && opener->bounds().Offset(static_cast<float>(me.x), static_cast<float>(me.y)).Contains(p.x, p.y);
        if (over_opener) return;
        // The sub-menu property is cleared first so the next check finds no open sub-menu and goes
        // on to open this row's own.
        win->SetProperty(kMenuSubProperty, 0);
        win->TakeFocus();
        sub->Post(platform::WM_CLOSE, 0, 0);
        // A click recurses at once and opens this row's sub-menu; otherwise the timer retries
        // after kRecheckMs, when the hover test below decides.
        if (immediate) {
            SubMenuCheck(true);
        } else if (WindowPort* w = GetHostWindow()) {
            ControlHandle self = CreatedHandle();
            w->SetTimer(self, kRecheckMs, nullptr);
        }
        return;
    }
    // force_open_, set by activation, is consumed here whether or not a sub-menu opens.
    const bool wanted = force_open_ || h->input().hovered() == CreatedHandle();
    force_open_ = false;
    if (!wanted || item_.type != MenuItemType::kSubMenu || !item_.sub_menu || disabled()) return;
    h->input().FocusControl(CreatedHandle(), FocusBy::kProgram);
    PaintMenuItem(true);
    // The active row property lets later checks from any row of this window find the opener.
    win->SetProperty(kMenuActiveRowProperty, static_cast<Word>(CreatedHandle()));
    item_.sub_menu->ShowSubMenu(*win);
}

void MenuItem::OnActivated() {
    if (item_.type == MenuItemType::kSubMenu) {
        force_open_ = true;
        SubMenuCheck(true);
        return;
    }
    if (item_.type == MenuItemType::kCommand) RunCommand();
}

void MenuItem::RunCommand() {
    WindowPort* win = MenuWindow();
    if (!win) return;
    WindowPort* root = MenuPropertyWindow(*win, kMenuRootProperty);
    if (!root) root = win;
    WindowPort* owner = root->Owner();
    const Word event_control = root->GetProperty(kMenuEventProperty);
    // From here on only this copy and locals are used, so no member is touched once the windows
    // begin to close.
    const MenuItemInfo item = item_;  // the rows go when the menu closes
    win->Show(false);
    if (owner && owner->IsWindow()) {
        owner->Activate();
        owner->TakeFocus();
    }
    root->Post(platform::WM_CLOSE, 0, 0);
    if (item.command_mode) {
        // The command reaches the owner only while it still exists, with the event control as the
        // last argument.
        if (owner && owner->IsWindow()) owner->Send(platform::WM_COMMAND, item.command, event_control);
    } else if (item.routine) {
        item.routine();
    }
}

}  // namespace vidmora::toolkit
