// A small control class for tests and the demo: a filled rectangle that
// remembers the events it received.
#pragma once

#include <vector>

#include "toolkit/core/control.h"

namespace vidmora::toolkit::testing {

// Records every event it receives, paints itself in one solid colour on WM_PAINT, and answers any
// other event from the answers table, or with -1 when no pair matches.
class BoxControl : public Control {
public:
    struct Received {
        unsigned event;
        Word wparam;
        Word lparam;
    };

    explicit BoxControl(Argb colour = 0xFF3366CC) : colour_(colour) {}

    // With repaint false only the field changes, and the next WM_PAINT shows the new colour.
    void SetColour(Argb colour, bool repaint = true) {
        colour_ = colour;
        if (repaint) Paint();
    }
    Argb colour() const { return colour_; }
    // Events of these numbers are answered with a value instead of -1.
    std::vector<std::pair<unsigned, Word>> answers;
    std::vector<Received> received;
    // Counts Draw calls, including those where BeginRepaint fails and nothing is drawn.
    int paints = 0;

    int Count(unsigned event) const {
        int n = 0;
        for (const Received& r : received) n += r.event == event;
        return n;
    }
    void Forget() { received.clear(); }

    // WM_PAINT is recorded before drawing and answers 0. For other events the first matching pair
    // in answers wins, so a later duplicate pair never takes effect.
    Word HandleMessage(ControlHandle self, unsigned event, Word wparam, Word lparam) override {
        received.push_back({event, wparam, lparam});
        if (event == platform::WM_PAINT) {
            Draw();
            return 0;
        }
        for (const auto& [e, value] : answers)
            if (e == event) return value;
        return -1;
    }

private:
    void Draw() {
        ++paints;
        PaintContext context;
        if (!BeginRepaint(context)) return;
        cairo_t* cr = context.graphics;
        // Argb holds alpha in the top byte, then red, green and blue; each channel is scaled to
        // 0..1 for cairo.
        cairo_set_source_rgba(cr, ((colour_ >> 16) & 255) / 255.0, ((colour_ >> 8) & 255) / 255.0,
                              (colour_ & 255) / 255.0, (colour_ >> 24) / 255.0);
        // SOURCE replaces the pixels, alpha included, so a translucent colour does not blend with
        // the previous paint. OVER is restored before EndRepaint for any later drawing on the
        // context.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_rectangle(cr, context.rect.left, context.rect.top, context.rect.width,
                        context.rect.height);
        cairo_fill(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        EndRepaint(context);
    }

    Argb colour_;
};

}  // namespace vidmora::toolkit::testing
