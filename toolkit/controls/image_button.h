// The image button: a button drawn from up to four state pictures (normal,
// hover, pressed, disabled) with an optional icon and caption. Every
// clickable button of the application is one; the option button builds on
// it.
//
// Pictures are decoded once, when they are set. Hover, press, keyboard
// activation and click are the shared button behaviour (button_behaviour.h); the hover look fades in and out over four
// frames 60 ms apart. While held, icon and caption move one pixel right and
// down. The caption's "&" marks its access key. A disabled button shows its
// disabled picture at full alpha, or without one its normal picture at half
// alpha. A dashed frame marks the button when the keyboard focused it.
//
// Thread contract: like every control, a button belongs to the UI thread of
// its host window.
#pragma once

#include <optional>
#include <string>

#include "text/text.h"
#include "toolkit/controls/button_behaviour.h"
#include "toolkit/controls/control_property.h"
#include "toolkit/controls/icon_caption_layout.h"
#include "toolkit/core/drawing.h"
#include "toolkit/core/font.h"
#include "toolkit/core/text_drawing.h"
#include "toolkit/core/text_format.h"

namespace vidmora::toolkit {

struct ButtonOptions {
    Argb text_colour = 0xD2000000;  // black at alpha 210
    // A face, size or style given makes a font of its own; else DefaultFont.
    std::optional<Text> font_face;
    std::optional<float> font_size;
    std::optional<int> font_style;
    TextEffect text_effect = kEffectNone;
    Argb effect_colour = 0;  // 0 = chosen from the text colour
    std::optional<bool> rounded;  // not given: the host's frame style
    Visibility visibility = Visibility::kShown;
};

// How the state pictures are drawn.
enum class ButtonImageMode : int { kNatural = 0, kStretched = 1, kNineGrid = 3 };

// The looks set together by SetImages; pictures not given stay as they are.
struct ButtonImages {
    std::optional<ImageBytes> normal, hover, pressed, disabled;
    std::optional<ButtonImageMode> mode;
    std::optional<EdgeRect> margins;  // nine-grid: left, top, right, bottom
};

class ImageButton : public ButtonBase {
public:
    ImageButton();

    ControlHandle CreateButton(ParentRef parent, int left, int top, int width, int height,
                               const std::u16string& text, const ButtonOptions& options = {});

    // A new caption registers its access key again.
    std::u16string Caption(std::optional<std::u16string> set = std::nullopt);
    Argb TextColour(std::optional<Argb> set = std::nullopt) { return SetAndRepaint(*this, text_colour_, set); }
    int TextEffect(std::optional<int> set = std::nullopt) { return SetAndRepaint(*this, text_effect_, set); }
    Argb EffectColour(std::optional<Argb> set = std::nullopt) { return SetAndRepaint(*this, effect_colour_, set); }
    bool Rounded(std::optional<bool> set = std::nullopt) { return SetAndRepaint(*this, rounded_, set); }
    bool AutoTextColour(std::optional<bool> set = std::nullopt) { return SetAndRepaint(*this, auto_colour_, set); }
    // The same face, size and style as before except the one given.
    Text FontName(std::optional<Text> set = std::nullopt);
    float FontSize(std::optional<float> set = std::nullopt);
    int FontStyle(std::optional<int> set = std::nullopt);
    Font TextFont(std::optional<Font> set = std::nullopt) { return SetAndRepaint(*this, font_, set); }
    void SetStringFormat(const TextFormat& format);
    const TextFormat& string_format() const { return format_; }

    ImageBytes Icon(std::optional<ImageBytes> set = std::nullopt) { return SetPicture(icon_, std::move(set)); }
    IconLayout Layout(std::optional<IconLayout> set = std::nullopt) { return SetAndRepaint(*this, layout_, set); }
    int OffsetX(std::optional<int> set = std::nullopt) { return SetAndRepaint(*this, offset_.x, set); }
    int OffsetY(std::optional<int> set = std::nullopt) { return SetAndRepaint(*this, offset_.y, set); }
    int Gap(std::optional<int> set = std::nullopt) { return SetAndRepaint(*this, gap_, set); }

    void SetImages(const ButtonImages& images);
    ImageBytes NormalImage(std::optional<ImageBytes> set = std::nullopt) { return SetPicture(normal_, std::move(set)); }
    ImageBytes HoverImage(std::optional<ImageBytes> set = std::nullopt) { return SetPicture(hover_, std::move(set)); }
    ImageBytes PressedImage(std::optional<ImageBytes> set = std::nullopt) { return SetPicture(pressed_, std::move(set)); }
    ImageBytes DisabledImage(std::optional<ImageBytes> set = std::nullopt) {
        return SetPicture(disabled_image_, std::move(set));
    }
    ButtonImageMode ImageMode(std::optional<ButtonImageMode> set = std::nullopt) {
        return SetAndRepaint(*this, image_mode_, set);
    }
    // Given and returned as edges {left, top, left + right, top + bottom};
    // setting repaints only in nine-grid mode.
    EdgeRect NineGridMargins(std::optional<EdgeRect> set = std::nullopt);

    // Paints the button in a state (the current one when not given) and
    // makes it current.
    void PaintState(std::optional<ButtonState> state = std::nullopt);

    // Where the last paint put icon and caption, relative to the button.
    const IconCaptionPlaces& last_places() const { return places_; }

    Word HandleMessage(ControlHandle self, unsigned event, Word wparam, Word lparam) override;

protected:
    // The kind the button is made as: option buttons are buttons of their own kind.
    virtual ControlKind ButtonKind() const { return ControlKind::kImageButton; }
    // Draws the picture of the state; a class without state pictures draws nothing.
    virtual void DrawStateImage(cairo_t* cr, const RectF& r, ButtonState state);
    // Draws what belongs between picture and caption; true suppresses the
    // focus frame (the class draws its own).
    virtual bool OnDrawContent(PaintContext& context, ButtonState state, const RectF& caption, const RectF& icon) {
        return false;
    }
    // The colour the caption is drawn in.
    Argb CaptionColour() const;
    bool KeyboardFocused() const;

    void OnPaint(PaintContext& context) override;
    bool OnPaintRequested() override;
    bool OnCreated() override;
    bool OnMouseLeave(const CrossingEvent& e) override;
    bool OnTransitionEnd() override;
    bool OnDestroyed() override;

private:
    ImageBytes SetPicture(StoredImage& slot, std::optional<ImageBytes> set);
    void RegisterAccessKey();
    bool HasDisabledLook() const { return disabled() && !disabled_image_.empty(); }

    std::u16string text_;
    Font font_;
    int text_effect_ = kEffectNone;
    Argb text_colour_ = 0xD2000000;
    bool rounded_ = true;
    TextFormat format_;
    Argb effect_colour_ = 0;
    bool auto_colour_ = false;
    StoredImage icon_;
    IconLayout layout_ = IconLayout::kIconLeft;
    Point offset_;
    int gap_ = 0;
    StoredImage normal_, hover_, pressed_, disabled_image_;
    ButtonImageMode image_mode_ = ButtonImageMode::kStretched;
    EdgeRect margins_;
    IconCaptionPlaces places_;
    // Whether the surface holds the disabled picture's look.
    bool drawn_disabled_ = false;
};

// The character after the first "&" that is not doubled, or 0.
char16_t AccessKeyOf(const std::u16string& text);

}  // namespace vidmora::toolkit
