// The rectangles of a host window waiting to be composed.
//
// Controls add rectangles as their looks change; whoever adds also flushes,
// unless a flush is already running (a control repainting while the queue is
// being composed). A layered window is updated once per flush, not once per
// rectangle.
//
// Thread contract: used only on the host window's thread.
#pragma once

#include <deque>

#include "toolkit/core/geometry.h"

namespace vidmora::toolkit {

class Compositor;
class WindowPort;

class RedrawQueue {
public:
    enum Mode { kAppend = 0, kNow = 1, kFront = 2 };

    void Init(Compositor* compositor, WindowPort* window);
    void Clear();
    // Mode 0 appends, mode 2 inserts at the front, mode 1 composes and shows
    // the rectangle at once; then the queue is flushed unless busy.
    void Add(const RectF& rect, int mode);
    bool IsIdle() const { return !busy_; }
    void Flush();

    std::size_t Pending() const { return rects_.size(); }

private:
    Compositor* compositor_ = nullptr;
    WindowPort* window_ = nullptr;
    std::deque<RectF> rects_;
    bool busy_ = false;
};

}  // namespace vidmora::toolkit
