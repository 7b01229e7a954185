// The WindowPort of a real window of the platform layer.
//
// Window styles that X11 does not have (sizing border, minimise and maximise
// boxes) are kept here as the host sets and reads them; the window manager
// frame is already off for the borderless windows the host takes over.
//
// Key state: while the window has the keyboard every key goes to its
// procedure, so a key the port has seen go down or up since the focus came
// is answered from those events; only otherwise does IsKeyDown ask the
// platform layer (its key table, kept from the connection's events).
//
// Thread contract: made and used on the UI thread; Send and Post may be
// called from any thread (they go through the platform's message calls).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/tooltip.h"
#include "platform/window.h"
#include "toolkit/core/window_port.h"

namespace vidmora::toolkit {

struct WindowStyles {
    bool sizing_border = true;
    bool maximize_box = true;
    bool minimize_box = true;
};

class PlatformWindowPort : public WindowPort {
public:
    // The window should be made with an ARGB visual when the host is to be
    // layered. Destroy the port before the display connection.
    explicit PlatformWindowPort(platform::Window& window, WindowStyles styles = {});
    // A port that owns its window (the popups CreatePopup makes).
    explicit PlatformWindowPort(std::unique_ptr<platform::Window> window, WindowStyles styles = {});
    ~PlatformWindowPort() override;

    platform::Window& window() { return window_; }
    // The platform window behind a port, or nullptr for another kind of
    // port (for tests and tools that drive real windows).
    static platform::Window* WindowOf(WindowPort* port) {
        auto* p = dynamic_cast<PlatformWindowPort*>(port);
        return p ? &p->window_ : nullptr;
    }
    // The tooltip the host asked for last.
    const std::optional<RectF>& tool_rect() const { return tool_rect_; }
    const std::u16string& tool_text() const { return tool_text_; }
    // The cursor id shown last.
    int cursor() const { return cursor_; }

    Word Id() const override;
    bool IsWindow() const override;
    Procedure ReplaceProcedure(Procedure procedure) override;
    Word Send(unsigned message, Word wparam, Word lparam) override;
    void Post(unsigned message, Word wparam, Word lparam) override;
    bool OnOwnThread() const override;
    void RunOnOwnThread(const platform::Lifetime::Weak& owner, std::function<void()> task) override;
    void PostTask(const platform::Lifetime::Weak& owner, std::function<void()> task) override;
    // The pixels a rounded region of SetRoundRegion or SetBlurBehind covers.
    static std::vector<platform::Rect> ShapeRegion(const RectF& rect, int ellipse);
    void ProcessPending() override;
    void SetProperty(const std::string& name, Word value) override;
    Word GetProperty(const std::string& name) const override;
    void RemoveProperty(const std::string& name) override;
    void AnswerMinMaxInfo(Word lparam, const MinMaxInfo& info) override;
    Size ClientSize() const override;
    RectF WorkArea() const override;
    void SetTimer(Word id, int period_ms, std::function<void()> procedure) override;
    void KillTimer(Word id) override;
    void SetFrameTimer(Word id, int delay_ms, std::function<void()> call) override;
    void KillFrameTimer(Word id) override;
    void RequestClipboardText(const platform::Lifetime::Weak& owner,
                              std::function<void(std::string gbk_text)> done) override;
    void SetClipboardText(const std::string& gbk_text) override;
    bool ClipboardHasText() override;
    bool IsKeyDown(int virtual_key) const override;
    Point CursorScreenPosition() const override;
    std::unique_ptr<WindowPort> CreatePopup(const PopupWindowOptions& options) override;
    WindowPort* FindWindow(Word id) const override;
    WindowPort* Owner() const override;
    Rect ScreenRect() const override;
    void Destroy() override;
    void ShowWithoutActivating() override;
    void Activate() override;
    bool RunLoopUntil(const std::function<bool()>& done) override;
    void SetCapture() override;
    void ReleaseCapture() override;
    void TrackMouseLeave() override;
    void SetCursor(int system_cursor_id) override;
    void TakeFocus() override;
    bool HasSizingBorder() const override { return styles_.sizing_border; }
    bool HasMaximizeBox() const override { return styles_.maximize_box; }
    bool HasMinimizeBox() const override { return styles_.minimize_box; }
    void SetSizingBorder(bool on) override { styles_.sizing_border = on; }
    void SetMaximizeBox(bool on) override { styles_.maximize_box = on; }
    void SetMinimizeBox(bool on) override { styles_.minimize_box = on; }
    bool IsMaximized() const override;
    bool IsMinimized() const override;
    bool IsVisible() const override;
    void Show(bool visible) override;
    std::u16string Title() const override;
    bool IsLayered() const override { return layered_; }
    void SetLayered(bool on) override { layered_ = on; }
    bool CompositionEnabled() const override;
    void SetRoundRegion(std::optional<RectF> rect, int ellipse) override;
    void SetBlurBehind(std::optional<RectF> rect, int corner) override;
    std::optional<RectF> PaintArea() const override;
    void PutImage(cairo_surface_t* image, const RectF& rect) override;
    void UpdateLayered(cairo_surface_t* image) override;
    void SetTool(std::optional<RectF> rect, const std::u16string& text) override;
    void SetInputMethodEnabled(bool on) override;
    std::string TakeCompositionResult() override;
    void SetInputMethodSpot(int x, int y) override;

private:
    std::unique_ptr<platform::Window> owned_;
    platform::Window& window_;
    // The Id() this port was registered under for FindWindow.
    Word registered_id_ = 0;
    WindowStyles styles_;
    bool layered_ = false;
    std::optional<RectF> tool_rect_;
    std::u16string tool_text_;
    std::unique_ptr<platform::Tooltip> tooltip_;
    int cursor_ = 0;
    // Keys known from this window's own events since it got the keyboard
    // (virtual-key code → down); cleared when the focus comes or goes.
    using KeysSeen = std::map<int, bool>;
    // Notes the keys a message of the window's procedure tells about.
    static void WatchKeys(KeysSeen& keys, unsigned message, Word wparam);
    // Shared with the procedures this port installs, which the window may
    // keep (and call) after the port is gone.
    std::shared_ptr<KeysSeen> keys_seen_ = std::make_shared<KeysSeen>();
    // The loop's timers behind SetFrameTimer, by id.
    std::map<Word, std::uint64_t> frame_timers_;
};

}  // namespace vidmora::toolkit
