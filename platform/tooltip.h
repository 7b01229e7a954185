// The tooltip window: a small override-redirect window that shows a text near
// the pointer while it rests over a registered rectangle of its owner window.
// One tool per owner: setting a tool replaces the previous one. The tip
// appears after the double-click time (500 ms by default) of rest in the
// rectangle, below the pointer, and goes when the pointer leaves the
// rectangle or the window, on a button press, or after ten times that delay.
// Its text wraps at the maximum width (1024 pixels unless changed).
//
// The tooltip watches the owner's pointer events itself (it needs no
// relaying); its timers run on the UI event loop.
//
// Thread contract: UI thread only. Destroy it before the display connection.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/event_loop.h"
#include "platform/geometry.h"
#include "platform/window.h"

namespace vidmora::platform {

class Tooltip {
public:
    static constexpr int kDefaultMaxWidth = 1024;

    explicit Tooltip(Window& owner);
    ~Tooltip();
    Tooltip(const Tooltip&) = delete;
    Tooltip& operator=(const Tooltip&) = delete;

    // The one tool: a GBK text for a rectangle of the owner's client area.
    // An empty text or rectangle removes the tool.
    void SetTool(const Rect& area, const std::string& gbk_text);
    void RemoveTool();
    void SetMaxWidth(int pixels);

    bool Shown() const;
    // Where the tip is on the screen while shown.
    Rect ShownRect() const;
    const std::string& Text() const { return text_; }
    // The tip's own window (created on first show), or nullptr.
    Window* TipWindow() const { return tip_.get(); }

private:
    void OnPointer(Point client);
    void OnLeave();
    void Show();
    void Hide();
    void CancelTimer();
    void StartTimer(unsigned delay_ms, bool show);
    LResult TipProcedure(Window& w, Message m, WParam wp, LParam lp);

    WindowHandle owner_;
    Rect area_;
    std::string text_;  // GBK
    int max_width_ = kDefaultMaxWidth;
    std::unique_ptr<Window> tip_;
    bool shown_ = false;
    // After a press or the automatic hiding, the tip stays away until the
    // pointer leaves the rectangle.
    bool suppressed_ = false;
    TimerId timer_ = 0;
    std::uint64_t filter_ = 0;
};

}  // namespace vidmora::platform
