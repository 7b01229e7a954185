// A window held in memory, for toolkit tests that need no X server: messages
// run through the installed procedure, posted ones wait for Pump(), timers
// fire when the test says so, and everything shown is kept as an image. The
// clipboard and the keys held down are fields the test sets.
//
// Popups made by a window (CreatePopup) share its desktop: one queue of
// posted work, one pointer, one list of windows by id. A nested loop
// (RunLoopUntil) runs posted work, then due frame timers of every window,
// then the test's scripted steps (desktop().steps), until its condition
// holds; with nothing left to run it gives up instead of hanging.
#pragma once

#include <cairo.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "toolkit/core/cairo_handles.h"
#include "toolkit/core/messages.h"
#include "toolkit/core/window_port.h"

namespace vidmora::toolkit::testing {

class MemoryWindow;

struct MemoryDesktop {
    std::deque<std::function<void()>> queue;
    std::map<Word, MemoryWindow*> windows;
    Word next_id = 0x4D454D;
    Point pointer{0, 0};  // on the screen
    // What a test does next when a nested loop has nothing else to run.
    std::deque<std::function<void()>> steps;
};

class MemoryWindow : public WindowPort {
public:
    struct Message {
        unsigned message;
        Word wparam;
        Word lparam;
    };
    struct Timer {
        int period = 0;
        std::function<void()> procedure;
    };

    MemoryWindow(int width, int height, std::shared_ptr<MemoryDesktop> desktop = nullptr)
        : size_{width, height}, desktop_(desktop ? std::move(desktop) : std::make_shared<MemoryDesktop>()) {
        id_ = desktop_->next_id;
        desktop_->next_id += 4;
        desktop_->windows[id_] = this;
        shown_ = MakeArgbSurface(width, height);
        procedure_ = [this](unsigned m, Word w, Word l) -> Word {
            default_messages.push_back({m, w, l});
            // A popup's default answer to a close is to go, as a real window's.
            if (m == platform::WM_CLOSE && destroy_on_close) Destroy();
            return m == platform::WM_SETTEXT ? 1 : 0;
        };
    }
    ~MemoryWindow() override { desktop_->windows.erase(id_); }

    MemoryDesktop& desktop() { return *desktop_; }

    // Runs every posted message, including those posted meanwhile.
    void Pump() {
        while (!desktop_->queue.empty()) {
            std::function<void()> next = std::move(desktop_->queue.front());
            desktop_->queue.pop_front();
            next();
        }
    }
    // Fires a timer once: its procedure, or WM_TIMER.
    bool FireTimer(Word id) {
        auto it = timers.find(id);
        if (it == timers.end()) return false;
        if (it->second.procedure) {
            auto proc = it->second.procedure;
            proc();
        } else {
            Send(platform::WM_TIMER, id, 0);
        }
        return true;
    }
    // Runs frame timers in the order they come due, each as its time comes,
    // including those they set, until none is left (or `most` have run).
    // Answers how many ran; every delay is kept in frame_delays.
    int RunFrameTimers(int most = 1000) {
        int ran = 0;
        while (!frame_timers.empty() && ran < most) {
            auto next = frame_timers.begin();
            for (auto it = frame_timers.begin(); it != frame_timers.end(); ++it)
                if (it->second.due < next->second.due) next = it;
            frame_clock = next->second.due;
            std::function<void()> call = std::move(next->second.call);
            frame_timers.erase(next);
            call();
            ++ran;
        }
        return ran;
    }
    void Resize(int width, int height) {
        size_ = {width, height};
        shown_ = MakeArgbSurface(width, height);
        Send(platform::WM_SIZE, platform::SIZE_RESTORED, platform::MakeLParam(width, height));
    }
    std::uint32_t ShownPixel(int x, int y) const {
        cairo_surface_flush(shown_.get());
        auto* row = cairo_image_surface_get_data(shown_.get()) +
                    y * cairo_image_surface_get_stride(shown_.get());
        return reinterpret_cast<const std::uint32_t*>(row)[x];
    }

    // WindowPort
    Word Id() const override { return id_; }
    bool IsWindow() const override { return alive; }
    Procedure ReplaceProcedure(Procedure p) override {
        Procedure old = std::move(procedure_);
        procedure_ = std::move(p);
        return old;
    }
    Word Send(unsigned m, Word w, Word l) override { return procedure_ ? procedure_(m, w, l) : 0; }
    void Post(unsigned m, Word w, Word l) override {
        // A message for a window that is gone by then is dropped.
        auto desktop = desktop_.get();
        const Word id = id_;
        desktop_->queue.push_back([desktop, id, m, w, l] {
            auto it = desktop->windows.find(id);
            if (it != desktop->windows.end() && it->second->alive) it->second->Send(m, w, l);
        });
    }
    void PostTask(const platform::Lifetime::Weak& owner, std::function<void()> task) override {
        desktop_->queue.push_back([owner, task = std::move(task)] {
            if (owner.Alive()) task();
        });
    }
    bool OnOwnThread() const override { return true; }
    void RunOnOwnThread(const platform::Lifetime::Weak& owner, std::function<void()> task) override {
        if (owner.Alive()) task();
    }
    void ProcessPending() override { Pump(); }
    void SetProperty(const std::string& n, Word v) override { properties_[n] = v; }
    Word GetProperty(const std::string& n) const override {
        auto it = properties_.find(n);
        return it == properties_.end() ? 0 : it->second;
    }
    void RemoveProperty(const std::string& n) override { properties_.erase(n); }
    void AnswerMinMaxInfo(Word lparam, const MinMaxInfo& info) override {
        *reinterpret_cast<MinMaxInfo*>(lparam) = info;
    }
    Size ClientSize() const override { return size_; }
    RectF WorkArea() const override { return {0, 0, 1280, 994}; }
    void SetTimer(Word id, int period, std::function<void()> p) override {
        timers[id] = {period, std::move(p)};
    }
    void KillTimer(Word id) override { timers.erase(id); }
    void SetFrameTimer(Word id, int delay, std::function<void()> call) override {
        frame_delays.push_back(delay);
        frame_timers[id] = {frame_clock + delay, std::move(call)};
    }
    void KillFrameTimer(Word id) override { frame_timers.erase(id); }
    // The text comes through the posted work, as from another program.
    void RequestClipboardText(const platform::Lifetime::Weak& owner,
                              std::function<void(std::string)> done) override {
        desktop_->queue.push_back([owner, text = clipboard, done = std::move(done)] {
            if (owner.Alive()) done(text);
        });
    }
    void SetClipboardText(const std::string& text) override { clipboard = text; }
    bool ClipboardHasText() override { return !clipboard.empty(); }
    bool IsKeyDown(int key) const override { return keys_down.count(key) != 0; }
    Point CursorScreenPosition() const override { return desktop_->pointer; }
    std::unique_ptr<WindowPort> CreatePopup(const PopupWindowOptions& o) override {
        auto popup = std::make_unique<MemoryWindow>(o.bounds.width, o.bounds.height, desktop_);
        popup->origin = {o.bounds.x, o.bounds.y};
        popup->owner_id_ = id_;
        popup->visible = false;
        popup->destroy_on_close = true;
        popup->title_text = o.title;
        return popup;
    }
    WindowPort* FindWindow(Word id) const override {
        auto it = desktop_->windows.find(id);
        return it != desktop_->windows.end() && it->second->alive ? it->second : nullptr;
    }
    WindowPort* Owner() const override { return owner_id_ ? FindWindow(owner_id_) : nullptr; }
    Rect ScreenRect() const override { return {origin.x, origin.y, size_.width, size_.height}; }
    void Destroy() override {
        if (!alive) return;
        alive = false;
        visible = false;
        Send(platform::WM_DESTROY, 0, 0);
    }
    void ShowWithoutActivating() override { visible = true; }
    void Activate() override { ++activations; }
    bool RunLoopUntil(const std::function<bool()>& done) override {
        while (!done()) {
            if (!desktop_->queue.empty()) {
                std::function<void()> next = std::move(desktop_->queue.front());
                desktop_->queue.pop_front();
                next();
            } else if (MemoryWindow* w = NextFrameTimer()) {
                w->RunFrameTimers(1);
            } else if (!desktop_->steps.empty()) {
                std::function<void()> step = std::move(desktop_->steps.front());
                desktop_->steps.pop_front();
                step();
            } else {
                return false;
            }
        }
        return true;
    }
    void SetCapture() override { captured = true; }
    void ReleaseCapture() override { captured = false; }
    void TrackMouseLeave() override { ++leave_requests; }
    void SetCursor(int id) override { cursor = id; }
    void TakeFocus() override { has_focus = true; }
    bool HasSizingBorder() const override { return sizing_border; }
    bool HasMaximizeBox() const override { return maximize_box; }
    bool HasMinimizeBox() const override { return minimize_box; }
    void SetSizingBorder(bool on) override { sizing_border = on; }
    void SetMaximizeBox(bool on) override { maximize_box = on; }
    void SetMinimizeBox(bool on) override { minimize_box = on; }
    bool IsMaximized() const override { return maximized; }
    bool IsMinimized() const override { return false; }
    bool IsVisible() const override { return visible; }
    void Show(bool on) override { visible = on; }
    std::u16string Title() const override { return title; }
    bool IsLayered() const override { return layered; }
    void SetLayered(bool on) override { layered = on; }
    bool CompositionEnabled() const override { return false; }
    void SetRoundRegion(std::optional<RectF> r, int e) override {
        region = r;
        region_ellipse = e;
    }
    void SetBlurBehind(std::optional<RectF>, int) override {}
    std::optional<RectF> PaintArea() const override { return std::nullopt; }
    void PutImage(cairo_surface_t* image, const RectF& rect) override {
        ++puts;
        put_rects.push_back(rect);
        Copy(image, rect);
    }
    void UpdateLayered(cairo_surface_t* image) override {
        ++layered_updates;
        Copy(image, {0, 0, float(size_.width), float(size_.height)});
    }
    void SetTool(std::optional<RectF> rect, const std::u16string& text) override {
        tool_rect = rect;
        tool_text = text;
    }

    // What the host did, for the tests to read.
    bool alive = true;
    bool destroy_on_close = false;
    Point origin{0, 0};  // of the client area on the screen
    int activations = 0;
    std::string title_text;  // a popup's, GBK
    bool captured = false;
    int leave_requests = 0;
    int cursor = 0;
    bool has_focus = false;
    bool sizing_border = true;
    bool maximize_box = true;
    bool minimize_box = true;
    bool maximized = false;
    bool visible = true;
    bool layered = false;
    std::u16string title = u"Window";
    std::optional<RectF> region;
    int region_ellipse = 0;
    int puts = 0;
    int layered_updates = 0;
    std::vector<RectF> put_rects;
    std::optional<RectF> tool_rect;
    std::u16string tool_text;
    std::map<Word, Timer> timers;
    struct FrameTimer {
        long due = 0;
        std::function<void()> call;
    };
    std::map<Word, FrameTimer> frame_timers;
    // The frame timers' clock (ms) and the delay of every frame timer set.
    long frame_clock = 0;
    std::vector<int> frame_delays;
    std::string clipboard;  // GBK
    std::set<int> keys_down;  // virtual-key codes
    // Messages that reached the window's original procedure.
    std::vector<Message> default_messages;

private:
    // The window of the desktop whose frame timer comes due first.
    MemoryWindow* NextFrameTimer() const {
        MemoryWindow* best = nullptr;
        long due = 0;
        for (const auto& [id, w] : desktop_->windows)
            for (const auto& [timer, t] : w->frame_timers)
                if (!best || t.due < due) best = w, due = t.due;
        return best;
    }

    void Copy(cairo_surface_t* image, const RectF& rect) {
        ContextPtr cr(cairo_create(shown_.get()));
        cairo_rectangle(cr.get(), rect.left, rect.top, rect.width, rect.height);
        cairo_clip(cr.get());
        cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr.get(), image, 0, 0);
        cairo_paint(cr.get());
    }

    Size size_;
    std::shared_ptr<MemoryDesktop> desktop_;
    Word id_ = 0;
    Word owner_id_ = 0;
    Procedure procedure_;
    std::map<std::string, Word> properties_;
    SurfacePtr shown_;
};

}  // namespace vidmora::toolkit::testing
