// The text label: a block of text with an optional gradient background, a
// border, alignment, wrapping and light/dark automatic colour. A host
// window's caption is one.
//
// Setting the same text again without a transition does nothing (no
// repaint); with a transition style the new text always slides or fades in.
// The label keeps the measured size of its text up to date.
//
// Thread contract: like every control, a label belongs to the UI thread of
// its host window.
#pragma once

#include <optional>
#include <string>

#include "text/text.h"
#include "toolkit/controls/control_property.h"
#include "toolkit/core/drawing.h"
#include "toolkit/core/font.h"
#include "toolkit/core/text_drawing.h"
#include "toolkit/core/text_format.h"

namespace vidmora::toolkit {

enum class VerticalAlign : int { kTop = 0, kCentre = 1, kBottom = 2 };

struct LabelOptions {
    Argb text_colour = 0xD2000000;  // black at alpha 210
    std::optional<GradientMode> gradient;  // none: no background
    Argb gradient_colour1 = 0;
    Argb gradient_colour2 = 0;
    bool multi_line = false;
    bool auto_colour = false;
    std::optional<Text> font_face;
    std::optional<float> font_size;
    std::optional<int> font_style;
    int alignment = kAlignNear;
    int trimming = kTrimCharacter;
    TextEffect text_effect = kEffectNone;
    Argb effect_colour = 0;
    std::uint32_t border = 0;
    Visibility visibility = Visibility::kShown;
};

// A text change shown through a transition of the label.
struct TextTransition {
    TransitionStyle style = TransitionStyle::kCrossFade;
    int frames = 5;
    int interval_ms = 60;
};

class TextLabel : public Control {
public:
    TextLabel();

    ControlHandle CreateLabel(ParentRef parent, int left, int top, int width, int height,
                              const std::u16string& text, const LabelOptions& options = {});

    std::u16string Caption(std::optional<std::u16string> set = std::nullopt,
                           std::optional<TextTransition> transition = std::nullopt);
    Argb TextColour(std::optional<Argb> set = std::nullopt) { return SetAndRepaint(*this, text_colour_, set); }
    Argb EffectColour(std::optional<Argb> set = std::nullopt) { return SetAndRepaint(*this, effect_colour_, set); }
    Argb GradientColour1(std::optional<Argb> set = std::nullopt) { return SetAndRepaint(*this, gradient1_, set); }
    Argb GradientColour2(std::optional<Argb> set = std::nullopt) { return SetAndRepaint(*this, gradient2_, set); }
    std::optional<GradientMode> Gradient(std::optional<std::optional<GradientMode>> set = std::nullopt) {
        return SetAndRepaint(*this, gradient_, set);
    }
    int TextEffect(std::optional<int> set = std::nullopt) { return SetAndRepaint(*this, text_effect_, set); }
    std::uint32_t Border(std::optional<std::uint32_t> set = std::nullopt) { return SetAndRepaint(*this, border_, set); }
    bool AutoTextColour(std::optional<bool> set = std::nullopt) { return SetAndRepaint(*this, auto_colour_, set); }
    VerticalAlign VerticalAlignment(std::optional<VerticalAlign> set = std::nullopt) {
        return SetAndRepaint(*this, vertical_, set);
    }
    // The font and format setters measure the text again before repainting.
    Text FontName(std::optional<Text> set = std::nullopt);
    float FontSize(std::optional<float> set = std::nullopt);
    int FontStyle(std::optional<int> set = std::nullopt);
    Font TextFont(std::optional<Font> set = std::nullopt);
    void SetStringFormat(const TextFormat& format);
    int Trimming(std::optional<int> set = std::nullopt);
    int FormatFlags(std::optional<int> set = std::nullopt);
    int Alignment(std::optional<int> set = std::nullopt);
    // Several lines, wrapped, or one line that does not wrap.
    bool MultiLine(std::optional<bool> set = std::nullopt);
    const TextFormat& string_format() const { return format_; }

    int measured_width() const { return measured_width_; }
    int measured_height() const { return measured_height_; }
    void MeasureTextSize();

protected:
    // Called with the layout rectangle just before the text is drawn.
    virtual void OnDrawText(const RectF& layout) {}

    void OnPaint(PaintContext& context) override;
    bool OnPaintRequested() override;
    bool OnCreated() override;
    bool OnFocus(const FocusEvent& e) override;
    bool OnSizeChanged(const SizeEvent& e) override;
    bool OnFullRedraw() override;
    bool OnTransitionEnd() override;
    bool OnDestroyed() override;

private:
    void ApplyFormat(const TextFormat& format);
    // A copy of the format with one setting changed, applied.
    void ChangeFormat(void (TextFormat::*setter)(int), int value);

    Font font_;
    std::u16string text_;
    Argb text_colour_ = 0xD2000000;
    std::optional<GradientMode> gradient_;
    Argb gradient1_ = 0;
    Argb gradient2_ = 0;
    bool multi_line_ = false;
    VerticalAlign vertical_ = VerticalAlign::kCentre;
    int text_effect_ = kEffectNone;
    std::uint32_t border_ = 0;
    bool auto_colour_ = false;
    Argb effect_colour_ = 0;
    TextFormat format_;
    int measured_width_ = 0;
    int measured_height_ = 0;
    std::optional<TextTransition> pending_;
};

// Makes the host windows' captions from this class from now on: the title
// in white at alpha 250 with automatic light/dark colour, a glow, and an
// ellipsis when it does not fit.
void UseLabelsForHostCaptions();

}  // namespace vidmora::toolkit
