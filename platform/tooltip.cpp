/*
 * Shows a tooltip for one rectangle of an owner window. A raw X event filter watches the owner's
 * motion, leave and press events. Motion inside the rectangle restarts a one-shot timer. When that
 * timer fires, the text is measured with Pango, the tip window is placed near the pointer and
 * created on first use, and a second timer hides it later. Only one timer is pending at a time,
 * because StartTimer cancels the previous one. `shown_` and `suppressed_` decide whether motion
 * may start a new wait.
 */
#include "platform/tooltip.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>

#include "platform/display_connection.h"
#include "platform/input.h"
#include "platform/screen.h"
#include "platform/x11_internal.h"
#include "text/encoding.h"

namespace vidmora::platform {
namespace {

// The classic tooltip look: pale yellow, a dark grey line, black text.
constexpr double kBackground[3] = {1.0, 1.0, 225.0 / 255};
// The padding is counted twice: once in the wrap width and once in the window size, so text never
// touches the border.
constexpr double kBorder[3] = {118.0 / 255, 118.0 / 255, 118.0 / 255};
constexpr int kPaddingX = 5;
constexpr int kPaddingY = 3;
// The tip sits this far below the pointer's hot spot, under the arrow.
constexpr int kBelowPointer = 20;
// A Pango font description: the families are tried in order, at size 9.
const char* const kFont = "WenQuanYi Micro Hei,Sans 9";

// Without a display connection the delay is 500 ms, and the automatic hiding then comes after 5000
// ms.
unsigned InitialDelayMs() {
    auto* c = DisplayConnection::Get();
    return c ? c->DoubleClickTimeMs() : 500;
}

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using SurfaceOwner = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// Frees in the reverse order of creation. It always holds its own surface reference, so a scratch
// surface and a target surface are released the same way.
struct LayoutOwner {
    cairo_surface_t* surface;
    cairo_t* cr;
    PangoLayout* layout;
    ~LayoutOwner() {
        g_object_unref(layout);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
};

// A layout of the text on a scratch surface (for measuring) or on `target`.
std::unique_ptr<LayoutOwner> MakeLayout(const std::string& utf8, int max_width,
                                        cairo_surface_t* target = nullptr) {
    // The target gets an extra reference to balance the destructor; the caller's owner keeps its
    // own. A 1×1 scratch surface is enough for measuring.
    cairo_surface_t* surface =
        target ? cairo_surface_reference(target) : cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string(kFont);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    // Example: a maximum width of 1024 wraps at 1014 pixels (1024 − 2×5), converted to Pango
    // units; the wrap width never drops below 1 pixel.
    pango_layout_set_width(layout, std::max(1, max_width - 2 * kPaddingX) * PANGO_SCALE);
    // Breaks at words, and inside a word only when the word alone is wider than a line.
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    return std::unique_ptr<LayoutOwner>(new LayoutOwner{surface, cr, layout});
}

}  // namespace

// The owner is kept as a handle and looked up on each use, so an owner that is gone is seen as
// nullptr instead of a dangling reference.
Tooltip::Tooltip(Window& owner) : owner_(owner.Handle()) {
    const ::Window owner_xid = x11::XidOf(owner);
    // The filter sees every raw event of the connection; comparing against the captured XID limits
    // it to the owner's events.
    filter_ = x11::AddRawEventFilter([this, owner_xid](XEvent& e) {
        if (e.xany.window != owner_xid) return false;
        switch (e.type) {
            case MotionNotify:
                OnPointer({e.xmotion.x, e.xmotion.y});
                break;
            case LeaveNotify:
                // Into a child of the owner is still over the owner.
                if (e.xcrossing.detail != NotifyInferior) OnLeave();
                break;
            // A press hides the tip, cancels any pending show, and keeps the tip away until the
            // pointer leaves the rectangle.
            case ButtonPress:
                Hide();
                CancelTimer();
                suppressed_ = true;
                break;
            default:
                break;
        }
        return false;  // the owner still gets every event
    });
}

// The timer is cancelled and the filter removed before the tip is destroyed, so no callback can
// reach this object afterwards.
Tooltip::~Tooltip() {
    CancelTimer();
    x11::RemoveRawEventFilter(filter_);
    tip_.reset();
}

void Tooltip::SetTool(const Rect& area, const std::string& gbk_text) {
    Hide();
    CancelTimer();
    suppressed_ = false;
    if (area.Empty() || gbk_text.empty()) {
        RemoveTool();
        return;
    }
    area_ = area;
    text_ = gbk_text;
    // The pointer may rest in the new rectangle already.
    Window* owner = Window::FromHandle(owner_);
    // The position is used only when the pointer is directly over the owner; it is converted to
    // client coordinates to match `area_`.
    if (owner && x11::PointerDirectlyOver(*owner)) {
        OnPointer(owner->ScreenToClient(CursorScreenPosition()));
    }
}

void Tooltip::RemoveTool() {
    Hide();
    CancelTimer();
    area_ = {};
    text_.clear();
}

// The floor of 11 pixels (2×5+1) keeps the layout's wrap width at 1 pixel or more.
void Tooltip::SetMaxWidth(int pixels) { max_width_ = std::max(2 * kPaddingX + 1, pixels); }

bool Tooltip::Shown() const { return shown_ && tip_ && tip_->IsVisible(); }

Rect Tooltip::ShownRect() const { return Shown() ? tip_->ScreenRect() : Rect{}; }

void Tooltip::OnPointer(Point client) {
    // Leaving the rectangle is one of the ways to clear the suppression; leaving the window and
    // SetTool are the others.
    if (text_.empty() || !area_.Contains(client)) {
        Hide();
        CancelTimer();
        suppressed_ = false;
        return;
    }
    // While shown, returning here keeps the auto-hide timer running, because StartTimer would
    // cancel it.
    if (shown_ || suppressed_) return;
    // Every move restarts the wait: the tip comes once the pointer rests.
    StartTimer(InitialDelayMs(), true);
}

void Tooltip::OnLeave() {
    Hide();
    CancelTimer();
    suppressed_ = false;
}

void Tooltip::CancelTimer() {
    if (timer_) {
        if (EventLoop* loop = EventLoop::Current()) loop->CancelTimer(timer_);
        timer_ = 0;
    }
}

void Tooltip::StartTimer(unsigned delay_ms, bool show) {
    CancelTimer();
    EventLoop* loop = EventLoop::Current();
    if (!loop) return;
    timer_ = loop->AddTimer(std::chrono::milliseconds(delay_ms), std::chrono::milliseconds(0),
                            [this, show] {
                                // The timer is one-shot, so it is forgotten before Show starts the
                                // next timer.
                                timer_ = 0;
                                if (show) {
                                    Show();
                                } else {
                                    Hide();
                                    suppressed_ = true;
                                }
                            });
}

void Tooltip::Show() {
    Window* owner = Window::FromHandle(owner_);
    if (!owner || text_.empty()) return;
    const std::string utf8 = GbkToUtf8(text_);
    auto measure = MakeLayout(utf8, max_width_);
    int text_w = 0, text_h = 0;
    pango_layout_get_pixel_size(measure->layout, &text_w, &text_h);
    // The layout already wraps at the maximum width minus the padding, so the width stays within
    // `max_width_`; a 200-pixel text gives a width of 210.
    const int width = std::min(max_width_, text_w + 2 * kPaddingX);
    const int height = text_h + 2 * kPaddingY;

    const Point pointer = CursorScreenPosition();
    const Size screen = PrimaryScreenSize();
    int x = pointer.x;
    int y = pointer.y + kBelowPointer;
    // Example: on a 1920×1080 screen, a tip 300 wide and 22 high with the pointer at (1800, 1070)
    // gives x = 1620, and, since 1090 + 22 exceeds 1080, y = 1048.
    if (x + width > screen.width) x = std::max(0, screen.width - width);
    if (y + height > screen.height) y = std::max(0, pointer.y - height);  // above the pointer instead

    // The window is created on the first show; later shows only move and resize it.
    if (!tip_) {
        WindowOptions o;
        o.kind = WindowKind::kTooltip;
        o.owner = owner->TopLevel();
        o.bounds = {x, y, width, height};
        o.keep_background = true;
        o.procedure = [this](Window& w, Message m, WParam wp, LParam lp) {
            return TipProcedure(w, m, wp, lp);
        };
        tip_ = Window::Create(o);
        if (!tip_) return;
    } else {
        tip_->SetBounds({x, y, width, height});
    }
    shown_ = true;
    tip_->ShowWithoutActivating();
    tip_->BringToTop();
    tip_->Invalidate();
    // Windows takes a tip away by itself after ten times the initial delay.
    StartTimer(InitialDelayMs() * 10, false);
}

// Only the window is hidden here; callers decide what happens to the timers and to the
// suppression.
void Tooltip::Hide() {
    if (!shown_) return;
    shown_ = false;
    if (tip_) tip_->Hide();
}

LResult Tooltip::TipProcedure(Window& w, Message m, WParam wp, LParam lp) {
    if (m != WM_PAINT) return DefaultWindowProcedure(w, m, wp, lp);
    const Size size = w.ClientSize();
    // A fresh image is made for each paint. It is laid out with the same text and width as Show
    // used, so the lines match the measured size.
    SurfaceOwner owned(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.width, size.height));
    cairo_surface_t* image = owned.get();
    {
        auto painter = MakeLayout(GbkToUtf8(text_), max_width_, image);
        cairo_t* cr = painter->cr;
        cairo_set_source_rgb(cr, kBackground[0], kBackground[1], kBackground[2]);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, kBorder[0], kBorder[1], kBorder[2]);
        cairo_set_line_width(cr, 1);
        // The half-pixel offset puts the 1-pixel line on pixel centres, so the border fills
        // exactly the outer row and column.
        cairo_rectangle(cr, 0.5, 0.5, size.width - 1, size.height - 1);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_move_to(cr, kPaddingX, kPaddingY);
        pango_cairo_show_layout(cr, painter->layout);
    }
    // Pending drawing is written to the pixels before Present reads them.
    cairo_surface_flush(image);
    w.Present(image, {0, 0, size.width, size.height}, {0, 0});
    return 0;
}

}  // namespace vidmora::platform
