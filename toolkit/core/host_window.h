// The host window: takes over an existing window and makes it a surface for
// windowless controls.
//
// It replaces the window's procedure with its own (keeping the old one for
// everything it does not handle), keeps the control tree, composes the
// control surfaces into a back buffer from a cached background, shows the
// result, and routes mouse, keyboard, focus, hover, tooltip and access-key
// input to the controls. It also moves and resizes the borderless window and
// plays the show and close animations.
//
// Thread contract: a host belongs to the thread of its window. Other threads
// reach it only through messages sent or posted to the window
// (EvRelay, EvRedrawRequest, EvMoved).
#pragma once

#include <cairo.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/core/cairo_handles.h"
#include "toolkit/core/callback.h"
#include "toolkit/core/geometry.h"
#include "toolkit/core/handles.h"
#include "toolkit/core/messages.h"
#include "toolkit/core/redraw_queue.h"
#include "toolkit/core/window_port.h"
#include "text/text.h"

namespace vidmora::toolkit {

class Control;
class Image;

// Frame flags: which frame controls a host draws.
namespace frame {
inline constexpr int kIcon = 1;
inline constexpr int kCaption = 2;
inline constexpr int kClose = 4;
inline constexpr int kMaximize = 8;
inline constexpr int kMinimize = 16;
inline constexpr int kExtraButtons[] = {32, 64, 128, 256};
inline constexpr int kAttached = 512;
inline constexpr int kAddDefaults = 1024;
}  // namespace frame

// The thirteen options of Attach, in their order, with their defaults.
struct AttachOptions {
    std::optional<ByteArray> image;          // background image bytes
    int colour = -1;                         // COLORREF, -1 = none
    std::optional<int> frame_flags;          // not given: icon, caption, close (+ boxes)
    int window_alpha = -1;                   // -1 = not layered
    int image_layout = 0;                    // 0 natural, 1 stretched, 2 centred
    int frame_style = 7;                     // 1 plain, 0 square, other rounded
    bool defer_first_show = true;
    std::optional<bool> resizable;           // not given: whether the window has a sizing border
    bool caption_drag = true;
    bool edge_fade = true;
    std::optional<bool> blur;                // not given: on where the system blurs
    std::optional<RectF> nine_grid;          // {left, top, right, bottom}
    WindowPort* skin_source = nullptr;
};

// The scratch surface shared by every cross-fade of the process; grown,
// never shrunk, to the size of the largest host.
struct ScratchSurface {
    SurfacePtr surface;
    ContextPtr graphics;
    int width = 0;
    int height = 0;
    void Grow(int w, int h);
};
ScratchSurface& SharedScratch();

// Maps a COLORREF (red in the lowest byte) and an alpha to ARGB.
inline Argb ColourRefToArgb(int colour, int alpha) {
    unsigned c = static_cast<unsigned>(colour);
    return (static_cast<Argb>(alpha & 255) << 24) | ((c & 0xFF) << 16) | (c & 0xFF00) |
           ((c >> 16) & 0xFF);
}

class HostWindow {
public:
    HostWindow();
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    // Operations in table order.
    Word WindowProc(unsigned message, Word wparam, Word lparam);
    void QueueRedraw(const RectF& rect, int mode);
    // Registers the one tool of this host for a control, with a text or
    // (nullopt) the control's own tip text; control 0 removes it.
    void SetTip(ControlHandle control, std::optional<std::u16string> text = std::nullopt);
    void FadeInTick();
    bool OnSysChar(unsigned message, Word wparam, Word lparam);
    void HandleKeyDown(unsigned message, Word wparam, Word lparam);
    void Detach();
    void OnSize(Word wparam, Word lparam);
    bool RegisterAccel(ControlHandle control, int character);
    void OnMouse(unsigned message, Word wparam, Word lparam);
    bool OnResizeBorder(unsigned message, Word lparam);
    // The border zone (1-8) a mouse message falls in when the window may be
    // resized from it now, else 0.
    int BorderZone(unsigned message, Word lparam) const;
    bool Attach(WindowPort& window, const AttachOptions& options = {});
    bool CaptionDrag(std::optional<bool> set = std::nullopt);
    int FrameStyle(std::optional<int> set = std::nullopt);
    // show_mode 0 presents at once, 1 fades in, -1 does not show.
    void SetBackground(std::optional<ByteArray> image = std::nullopt, int colour = -1,
                       int show_mode = 0, bool skip_notice = false);
    void LayoutFrame();
    void SetShadowColour(int colour) { shadow_colour_ = colour; }
    void FocusControl(ControlHandle control, bool by_keyboard);
    void Present(std::optional<RectF> rect = std::nullopt);
    void ShowAnimated(int style, int duration_ms = 200);
    void SetCloseAnimation(int style) { close_animation_ = style; }
    void SetDefaultCursor(int cursor) { default_cursor_ = cursor; }
    void SetBackgroundPaintedHandler(Callback h) { background_painted_handler_ = std::move(h); }
    void SetWindowHook(Callback h) { window_hook_ = std::move(h); }
    void SetSizeChangedHandler(Callback h) { size_changed_handler_ = std::move(h); }
    void SetMouseDownHandler(Callback h) { mouse_down_handler_ = std::move(h); }
    void SetMouseUpHandler(Callback h) { mouse_up_handler_ = std::move(h); }
    void SetClickHandler(Callback h) { click_handler_ = std::move(h); }
    void SetDoubleClickHandler(Callback h) { double_click_handler_ = std::move(h); }
    void SetRightDownHandler(Callback h) { right_down_handler_ = std::move(h); }
    void SetRightUpHandler(Callback h) { right_up_handler_ = std::move(h); }
    void SetMouseLeaveHandler(Callback h) { mouse_leave_handler_ = std::move(h); }
    void SetMouseEnterHandler(Callback h) { mouse_enter_handler_ = std::move(h); }
    void SetFocusGainedHandler(Callback h) { focus_gained_handler_ = std::move(h); }
    void SetFocusLostHandler(Callback h) { focus_lost_handler_ = std::move(h); }

    // Composes a rectangle of the window from the background cache and the
    // controls over it; shows it when asked.
    void ComposeRect(const RectF& rect, bool show);
    // Composes one control (and its subtree) into the back buffer.
    void ComposeControl(Control& control, const RectF& area);

    // The host that a window carries, or nullptr.
    static HostWindow* FromWindow(const WindowPort* window);
    static constexpr const char* kProperty = "Ex_Wnd_Control";

    // State, read by controls, animations and tests.
    ControlHandle handle() const { return self_; }
    bool attached() const { return window_ != nullptr; }
    WindowPort* window() const { return window_; }
    bool suspended() const { return suspended_; }
    void set_suspended(bool on) { suspended_ = on; }
    ControlHandle focused() const { return focused_; }
    ControlHandle hovered() const { return hovered_; }
    ControlHandle pressed() const { return pressed_; }
    bool button_held() const { return button_held_; }
    ControlHandle keyboard_focus() const { return keyboard_focus_; }
    ControlHandle first_control() const { return first_control_; }
    ControlHandle last_control() const { return last_control_; }
    int frame_flags() const { return frame_flags_; }
    int window_alpha() const { return window_alpha_; }
    Size size() const { return size_; }
    cairo_surface_t* back_buffer() const { return back_buffer_.get(); }
    cairo_t* back_buffer_graphics() const { return back_graphics_.get(); }
    cairo_surface_t* background_cache() const { return background_cache_.get(); }
    RedrawQueue& redraw_queue() { return redraw_queue_; }
    const std::vector<ControlHandle>& frame_buttons() const { return frame_buttons_; }
    const std::vector<std::pair<ControlHandle, int>>& access_keys() const { return access_keys_; }
    int background_colour() const { return background_colour_; }
    const Image* background_image() const { return background_image_.get(); }
    bool resizable() const { return resizable_; }
    bool blur() const { return blur_; }
    int close_animation() const { return close_animation_; }
    int default_cursor() const { return default_cursor_; }
    // Frames shown by the last animation (alpha of each), for inspection.
    const std::vector<int>& animation_alphas() const { return animation_alphas_; }
    // Minimum tracking size answered to WM_GETMINMAXINFO.
    Size MinimumTrackingSize() const;

private:
    friend class Control;
    friend class RedrawQueue;

    // Message handlers.
    Word PassOn(unsigned message, Word wparam, Word lparam);
    void OnActivate(Word wparam);
    Word OnSetText(unsigned message, Word wparam, Word lparam);
    void OnPaintMessage();
    Word OnClose(unsigned message, Word wparam, Word lparam);
    void OnMouseLeaveMessage();
    Word OnMoved(ControlHandle control, Word redraw);
    Word OnRelay(ControlHandle control, Word record);
    void DispatchToFocused(unsigned message, Word wparam, Word lparam);

    // Mouse routing pieces.
    void MouseEnter(ControlHandle control, Word wparam);
    void MouseLeave(ControlHandle control, Word wparam, ControlHandle towards);
    void LeftPress(ControlHandle hit, Word wparam, Word lparam);
    void ToggleMaximised();
    void StartCaptionDrag(Word lparam);
    Word CallHostHandler(const Callback& handler, ControlHandle control, Word wparam, Word lparam);

    void DrawTransitionFrame(Control& control, int alpha);
    void MakeBuffers();
    void ApplyClipRegion(cairo_t* cr);
    void CreateFrameControls();
    void ClearReferencesTo(ControlHandle control);
    void AppendTopLevel(Control& control);
    void RemoveTopLevel(Control& control);
    void BlurBehind(const RectF& rect, int corner);
    void PlayCloseAnimation();

    const ControlHandle self_;
    WindowPort* window_ = nullptr;
    WindowPort::Procedure previous_procedure_;
    ControlHandle focused_ = 0;
    ControlHandle hovered_ = 0;
    ControlHandle pressed_ = 0;
    bool button_held_ = false;
    bool suspended_ = false;
    SurfacePtr back_buffer_;
    ContextPtr back_graphics_;
    SurfacePtr background_cache_;
    WindowPort* skin_source_ = nullptr;
    std::shared_ptr<Image> background_image_;
    int background_colour_ = -1;
    ControlHandle first_control_ = 0;
    ControlHandle last_control_ = 0;
    int frame_flags_ = 0;
    int frame_style_ = 7;
    int window_alpha_ = -1;
    int image_layout_ = 0;
    int shadow_colour_ = -1;
    bool resizable_ = false;
    bool caption_drag_ = true;
    bool edge_fade_ = true;
    int close_animation_ = 0;
    Size size_;
    // The rounded content area every composition is clipped to.
    RegionPtr clip_region_;
    ControlHandle keyboard_focus_ = 0;
    bool blur_ = false;
    bool defer_first_show_ = true;
    int default_cursor_ = platform::IDC_ARROW;
    std::optional<RectF> nine_grid_;
    SurfacePtr fade_snapshot_;
    int fade_alpha_ = 0;
    bool tracking_ = false;
    std::vector<std::pair<ControlHandle, int>> access_keys_;
    std::vector<ControlHandle> frame_buttons_;
    std::vector<std::unique_ptr<Control>> owned_frame_controls_;
    ControlHandle icon_control_ = 0;
    ControlHandle caption_control_ = 0;
    RedrawQueue redraw_queue_;
    bool tool_shown_ = false;
    std::vector<int> animation_alphas_;

    Callback background_painted_handler_;
    Callback window_hook_;
    Callback mouse_down_handler_;
    Callback mouse_up_handler_;
    Callback click_handler_;
    Callback double_click_handler_;
    Callback right_down_handler_;
    Callback right_up_handler_;
    Callback mouse_enter_handler_;
    Callback mouse_leave_handler_;
    Callback focus_gained_handler_;
    Callback focus_lost_handler_;
    Callback size_changed_handler_;
};

}  // namespace vidmora::toolkit
