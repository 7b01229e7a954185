// A window held in memory, for toolkit tests that need no X server: messages
// run through the installed procedure, posted ones wait for Pump(), timers
// fire when the test says so, and everything shown is kept as an image.
#pragma once

#include <cairo.h>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "toolkit/core/cairo_handles.h"
#include "toolkit/core/messages.h"
#include "toolkit/core/window_port.h"

namespace vidmora::toolkit::testing {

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

    MemoryWindow(int width, int height) : size_{width, height} {
        shown_ = MakeArgbSurface(width, height);
        procedure_ = [this](unsigned m, Word w, Word l) -> Word {
            default_messages.push_back({m, w, l});
            return m == platform::WM_SETTEXT ? 1 : 0;
        };
    }

    // Runs every posted message, including those posted meanwhile.
    void Pump() {
        while (!queue_.empty()) {
            std::function<void()> next = std::move(queue_.front());
            queue_.pop_front();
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
    Word Id() const override { return 0x4D454D; }
    bool IsWindow() const override { return alive; }
    Procedure ReplaceProcedure(Procedure p) override {
        Procedure old = std::move(procedure_);
        procedure_ = std::move(p);
        return old;
    }
    Word Send(unsigned m, Word w, Word l) override { return procedure_ ? procedure_(m, w, l) : 0; }
    void Post(unsigned m, Word w, Word l) override {
        queue_.push_back([this, m, w, l] { procedure_(m, w, l); });
    }
    void PostTask(const platform::Lifetime::Weak& owner, std::function<void()> task) override {
        queue_.push_back([owner, task = std::move(task)] {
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
    // Messages that reached the window's original procedure.
    std::vector<Message> default_messages;

private:
    void Copy(cairo_surface_t* image, const RectF& rect) {
        ContextPtr cr(cairo_create(shown_.get()));
        cairo_rectangle(cr.get(), rect.left, rect.top, rect.width, rect.height);
        cairo_clip(cr.get());
        cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr.get(), image, 0, 0);
        cairo_paint(cr.get());
    }

    Size size_;
    Procedure procedure_;
    std::deque<std::function<void()>> queue_;
    std::map<std::string, Word> properties_;
    SurfacePtr shown_;
};

}  // namespace vidmora::toolkit::testing
