/*
 * Stores the options in fields, measures the text with the current font and format, and paints a
 * gradient background, a border, the clipped text with its effect and, while the label holds the
 * keyboard focus, a dashed border. Every font and format setter goes through TextFont or
 * ApplyFormat, which measure again before painting, because the paint places one line by the
 * measured height. A caption set with a transition is kept in pending_ until OnTransitionEnd, and
 * OnPaintRequested hands its frames and interval to the repaint. UseLabelsForHostCaptions swaps
 * the makers of host window captions for ones that build labels.
 */
#include "toolkit/controls/text_label.h"

#include <cmath>
#include <memory>

#include "toolkit/core/background_tone.h"
#include "toolkit/core/frame_controls.h"
#include "toolkit/core/host_window.h"
#include "toolkit/core/resources.h"
#include "toolkit/core/text_drawing.h"

namespace vidmora::toolkit {

namespace {

// Several lines lay out whole lines, trailing spaces counted, and may draw
// past their rectangle; one line never wraps.
constexpr int kMultiLineFlags = kFormatNoFontFallback | kFormatMeasureTrailingSpaces | kFormatNoClip | kFormatLineLimit;

}  // namespace

// The format starts as one line that never wraps, as CreateLabel later sets it again.
TextLabel::TextLabel() : format_(kFormatNoWrap) {}

ControlHandle TextLabel::CreateLabel(ParentRef parent, int left, int top, int width, int height,
                                     const std::u16string& text, const LabelOptions& options) {
    text_ = text;
    text_colour_ = options.text_colour;
    gradient_ = options.gradient;
    gradient1_ = options.gradient_colour1;
    gradient2_ = options.gradient_colour2;
    auto_colour_ = options.auto_colour;
    text_effect_ = options.text_effect;
    effect_colour_ = options.effect_colour;
    border_ = options.border;
    // Vertical alignment and any pending transition are reset whatever the options say, so a label
    // created again starts centred with no transition.
    vertical_ = VerticalAlign::kCentre;
    pending_.reset();
    font_ = FontFromOptions(options.font_face, options.font_size, options.font_style);
    // The format is rebuilt from scratch, so alignment, trimming and flags from an earlier
    // creation do not carry over.
    format_ = TextFormat(kFormatNoWrap);
    format_.SetAlign(options.alignment);
    format_.SetTrimming(options.trimming);
    format_.SetHotkeyPrefix(kHotkeyNone);
    multi_line_ = options.multi_line;
    if (multi_line_) format_.SetFlags(kMultiLineFlags);
    CreateOptions create;
    create.visibility = options.visibility;
    // A label takes no focus from creation, so OnFocus repaints only after something makes it
    // focusable.
    create.focusability = Focusability::kNotFocusable;
    return Create(parent, MakeRectF(left, top, width, height), ControlKind::kTextLabel, create);
}

void TextLabel::MeasureTextSize() {
    // One line is measured in a box as wide as the control and one font height tall; several lines
    // in an empty rectangle.
    RectF layout = multi_line_ ? RectF{} : RectF{0, 0, bounds().width, FontHeight(font_)};
    std::optional<RectF> size = text_.empty() ? std::nullopt : MeasureText(graphics(), text_, font_, format_, layout);
    // Empty text or a failed measure gives 0 by 0; otherwise each side is rounded to the nearest
    // pixel, so 37.5 becomes 38.
    measured_width_ = size ? static_cast<int>(std::lround(size->width)) : 0;
    measured_height_ = size ? static_cast<int>(std::lround(size->height)) : 0;
}

std::u16string TextLabel::Caption(std::optional<std::u16string> set, std::optional<TextTransition> transition) {
    if (!set) return text_;
    // With a transition the text is replaced even when it is the same, and the effect starts
    // before Paint so the repaint goes through it.
    if (transition) {
        pending_ = transition;
        TransitionEffect(transition->style);
    } else {
        pending_.reset();
        // The same text without a transition returns here, with no measuring and no repaint.
        if (*set == text_) return text_;
    }
    text_ = *set;
    MeasureTextSize();
    Paint();
    return text_;
}

void TextLabel::ApplyFormat(const TextFormat& format) {
    // Measuring comes before Paint because OnPaint places one line by measured_height_.
    format_ = format;
    MeasureTextSize();
    Paint();
}

Font TextLabel::TextFont(std::optional<Font> set) {
    if (set) {
        font_ = *set;
        MeasureTextSize();
        Paint();
    }
    return font_;
}

Text TextLabel::FontName(std::optional<Text> set) {
    // Each of these builds a new font from the current one and goes through TextFont, so the text
    // is measured again and repainted.
    if (set) TextFont(FontWithFace(font_, *set));
    return FontFamilyName(font_);
}

float TextLabel::FontSize(std::optional<float> set) {
    if (set) TextFont(FontWithSize(font_, *set));
    return font_.SizePx();
}

int TextLabel::FontStyle(std::optional<int> set) {
    if (set) TextFont(FontWithStyle(font_, *set));
    return font_.Style();
}

void TextLabel::SetStringFormat(const TextFormat& format) { ApplyFormat(format); }

int TextLabel::Trimming(std::optional<int> set) {
    if (set) ChangeFormat(&TextFormat::SetTrimming, *set);
    return format_.Trimming();
}

int TextLabel::FormatFlags(std::optional<int> set) {
    if (set) ChangeFormat(&TextFormat::SetFlags, *set);
    return format_.Flags();
}

int TextLabel::Alignment(std::optional<int> set) {
    if (set) ChangeFormat(&TextFormat::SetAlign, *set);
    return format_.Align();
}

bool TextLabel::MultiLine(std::optional<bool> set) {
    if (set) {
        multi_line_ = *set;
        // Turning several lines on sets the multi-line flags; turning them off sets the no-wrap
        // flag. Setting the value it already has still measures and repaints.
        ChangeFormat(&TextFormat::SetFlags, multi_line_ ? kMultiLineFlags : kFormatNoWrap);
    }
    return multi_line_;
}

void TextLabel::ChangeFormat(void (TextFormat::*setter)(int), int value) {
    // The setter works on a copy, which ApplyFormat then stores, measures and paints.
    TextFormat f = format_;
    (f.*setter)(value);
    ApplyFormat(f);
}

bool TextLabel::OnPaintRequested() {
    // A pending text change is shown through its transition.
    if (pending_) SetTransition(pending_->frames, pending_->interval_ms);
    Repaint();
    return true;
}

void TextLabel::OnPaint(PaintContext& context) {
    cairo_t* cr = context.graphics;
    const RectF& r = context.rect;
    // The border goes over the background, or the background would hide
    // its left and top sides.
    if (gradient_) FillGradientRect(cr, r, gradient1_, gradient2_, *gradient_);
    if (border_ != 0) DrawBorder(cr, r, border_);
    if (text_.empty()) return;

    // The text sits 2 px inside the control on each side: a 100 by 20 rectangle at (0, 0) gives 96
    // by 16 at (2, 2).
    RectF area{r.left + 2, r.top + 2, r.width - 4, r.height - 4};
    {
        CairoStateSaver saver(cr);
        SetClipRectF(cr, area, ClipCombine::Intersect);
        Argb colour = text_colour_;
        if (auto_colour_)
            colour = WithAlpha(IsBackgroundDark(host(), bounds()) ? 0xFFFFFFu : 0u, static_cast<int>(text_colour_ >> 24));
        RectF layout = area;
        float measured = static_cast<float>(measured_height_);
        if (multi_line_) {
            // Several lines get a box one font height plus 3 px taller than the control; the clip
            // set above still limits what shows.
            layout.height = static_cast<float>(Height()) + FontHeight(font_, cr) + 3;
        } else {
            layout.height = measured;
            switch (vertical_) {
            case VerticalAlign::kTop: layout.top = area.top + 2; break;
            // Centred: with an area 16 px tall and text 12 px tall, the top is 2 + floor(2) = 4.
            case VerticalAlign::kCentre: layout.top = area.top + std::floor((area.height - measured) / 2); break;
            case VerticalAlign::kBottom: layout.top = area.top + area.height - measured - 2; break;
            }
        }
        OnDrawText(layout);
        // An effect colour of 0 is passed as no colour at all.
        std::optional<Argb> effect = effect_colour_ ? std::optional<Argb>(effect_colour_) : std::nullopt;
        DrawTextEffect(cr, layout, text_, font_, colour, format_, text_effect_, effect);
    }
    // The focus border is drawn after the clip is restored, over the full rectangle.
    if (host() && CreatedHandle() != 0 && host()->input().keyboard_focus() == CreatedHandle())
        DrawBorder(cr, r, kBorderDashed);
}

bool TextLabel::OnCreated() {
    MeasureTextSize();
    return false;
}

bool TextLabel::OnFocus(const FocusEvent&) {
    if (focusable()) Paint();
    return false;
}

bool TextLabel::OnSizeChanged(const SizeEvent&) {
    // Only measured, not painted: the one-line box depends on the width.
    MeasureTextSize();
    return false;
}

bool TextLabel::OnFullRedraw() {
    // The background under the label may have changed its tone.
    if (auto_colour_) Paint();
    return false;
}

bool TextLabel::OnTransitionEnd() {
    // Clearing the transition makes later paints plain instead of animated.
    pending_.reset();
    SetTransition(0, 0);
    return true;
}

bool TextLabel::OnDestroyed() {
    text_.clear();
    effect_colour_ = 0;
    pending_.reset();
    return true;
}

void UseLabelsForHostCaptions() {
    // Only the caption maker and the caption text setter are replaced; the other makers are
    // written back as they were.
    FrameControlMakers makers = GetFrameControlMakers();
    makers.caption = [](HostWindow& host, const RectF& r, const std::u16string& title) -> std::unique_ptr<Control> {
        auto label = std::make_unique<TextLabel>();
        LabelOptions options{.text_colour = MakeArgb(Rgb(255, 255, 255), 250),
                             .auto_colour = true,
                             .trimming = kTrimEllipsisCharacter,
                             .text_effect = kEffectGlow};
        // A failed creation gives no caption control.
        if (!label->CreateLabel(host.window(), Px(r.left), Px(r.top), Px(r.width), Px(r.height), title, options))
            return nullptr;
        return label;
    };
    makers.set_caption_text = [](Control* caption, const std::u16string& title) {
        // A caption that is not a label is left alone; the title is set without a transition, so
        // the same title again causes no repaint.
        if (auto* label = dynamic_cast<TextLabel*>(caption)) label->Caption(title);
    };
    SetFrameControlMakers(std::move(makers));
}

}  // namespace vidmora::toolkit
