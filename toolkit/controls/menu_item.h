// One row of a popup menu window: a command, a separator or the opener of a
// sub-menu. It shares the press and hover behaviour of every button; what
// it adds is its painting (the hot fill, the underlined accelerator, the
// sub-menu arrow, the check mark or picture), the sub-menu timers, and
// carrying out the command when it is clicked or its accelerator typed.
//
// Thread contract: UI thread of its menu window only.
#pragma once

#include "toolkit/controls/button_behaviour.h"
#include "toolkit/controls/menu_item_info.h"

namespace vidmora::toolkit {

class MenuItem : public ButtonBase {
public:
    // How long the pointer rests on a row before its sub-menu opens, and how
    // often an open sub-menu of another row is checked for closing.
    static constexpr int kOpenDelayMs = 500;
    static constexpr int kRecheckMs = 300;

    MenuItem() : ButtonBase(Fades{}) {}

    ControlHandle CreateMenuItem(ParentRef host_window, int left, int top, int width, int height,
                                 MenuItemInfo item, Visibility visibility = Visibility::kShown);
    const MenuItemInfo& Item() const { return item_; }
    void SetItem(MenuItemInfo item);
    // Opens this row's sub-menu, or closes another row's open one first.
    // `immediate`: no waiting (a click); else a closing sub-menu is checked
    // again after a while.
    void SubMenuCheck(bool immediate);
    void PaintMenuItem(bool hot);
    bool painted_hot() const { return painted_hot_; }

protected:
    bool OnCreated() override;
    bool OnPaintRequested() override;
    void OnPaint(PaintContext& context) override;
    bool OnMouseEnter(const CrossingEvent& e) override;
    bool OnMouseLeave(const CrossingEvent& e) override;
    bool OnTimer(Word id) override;
    bool OnDestroyed() override;
    void OnActivated() override;

private:
    WindowPort* MenuWindow() const;
    bool Hot() const;
    void RunCommand();

    MenuItemInfo item_;
    bool painted_hot_ = false;
    bool force_open_ = false;
    bool force_hot_ = false;
};

}  // namespace vidmora::toolkit
