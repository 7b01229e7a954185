/*
 * Sets up, changes and paints the image button. CreateButton stores caption, colours, font and
 * rounding, then creates the control with a 60 ms transition interval; OnCreated registers the
 * caption's access key with the host window, and Caption registers it again when the text changes.
 * The setters here store what is given and call Paint. OnPaint draws the state picture, lays out
 * icon and caption inside a one-pixel inset clip, lets a subclass draw through OnDrawContent, then
 * adds the dashed focus frame. drawn_disabled_ records whether the last paint showed the disabled
 * picture, so the disabled-look query and mouse-leave repaint only when the look no longer
 * matches.
 */
#include "toolkit/controls/image_button.h"

#include <cmath>

#include "toolkit/core/background_tone.h"
#include "toolkit/core/host_window.h"
#include "toolkit/core/image.h"
#include "toolkit/core/resources.h"
#include "toolkit/core/text_drawing.h"
#include "toolkit/core/window_port.h"

namespace vidmora::toolkit {

namespace {

// The hover look fades in and out over four frames, 60 ms apart.
constexpr int kHoverFrames = 4;
constexpr int kTransitionInterval = 60;

// The format every button starts with: one line, near-aligned, never trimmed, with hotkey prefixes
// shown.
TextFormat ButtonFormat() {
    TextFormat format(kFormatNoWrap);
    format.SetAlign(kAlignNear);
    format.SetTrimming(kTrimNone);
    format.SetHotkeyPrefix(kHotkeyShow);
    return format;
}

}  // namespace

// A pair "&&" is skipped as a whole, so its second ampersand cannot start a key. For example,
// "Save && &Quit" gives 'Q'. A trailing lone "&" gives 0 because the loop needs a following
// character.
char16_t AccessKeyOf(const std::u16string& text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&') continue;
        if (text[i + 1] != u'&') return text[i + 1];
        ++i;  // "&&" is a literal ampersand
    }
    return 0;
}

// Four frames each for the hover fade in and the hover fade out.
ImageButton::ImageButton() : ButtonBase(Fades{kHoverFrames, kHoverFrames}), format_(ButtonFormat()) {}

ControlHandle ImageButton::CreateButton(ParentRef parent, int left, int top, int width, int height,
                                        const std::u16string& text, const ButtonOptions& options) {
    text_ = text;
    text_colour_ = options.text_colour;
    text_effect_ = options.text_effect;
    effect_colour_ = options.effect_colour;
    // Reset here, so a format set by SetStringFormat before this creation does not carry over.
    format_ = ButtonFormat();
    font_ = FontFromOptions(options.font_face, options.font_size, options.font_style);
    // Without an explicit option, the host's rounding decides.
    rounded_ = options.rounded.value_or(HostIsRounded(parent));
    CreateOptions create;
    create.visibility = options.visibility;
    create.focusability = Focusability::kFocusable;
    // Transition frames run 60 ms apart, the pace of the hover fade.
    create.transition_interval = kTransitionInterval;
    return Create(parent, MakeRectF(left, top, width, height), ButtonKind(), create);
}

bool ImageButton::OnCreated() {
    // The key is registered only now, because RegisterAccessKey needs both a created handle and a
    // host window.
    RegisterAccessKey();
    return false;
}

void ImageButton::RegisterAccessKey() {
    // Nothing is sent before handle and host exist. The key goes as its character code, which is 0
    // when the caption marks none.
    if (WindowPort* window = GetHostWindow(); window && CreatedHandle())
        window->Send(EvRegisterAccel, static_cast<Word>(CreatedHandle()), static_cast<Word>(AccessKeyOf(text_)));
}

std::u16string ImageButton::Caption(std::optional<std::u16string> set) {
    // Setting the same text does nothing: there is no re-registration and no repaint.
    if (set && *set != text_) {
        text_ = *set;
        RegisterAccessKey();
        Paint();
    }
    return text_;
}

Text ImageButton::FontName(std::optional<Text> set) {
    // Goes through TextFont so the button repaints; only the face changes, while size and style
    // stay.
    if (set) TextFont(FontWithFace(font_, *set));
    return FontFamilyName(font_);
}

float ImageButton::FontSize(std::optional<float> set) {
    if (set) TextFont(FontWithSize(font_, *set));
    return font_.SizePx();
}

int ImageButton::FontStyle(std::optional<int> set) {
    if (set) TextFont(FontWithStyle(font_, *set));
    return font_.Style();
}

void ImageButton::SetStringFormat(const TextFormat& format) {
    format_ = format;
    Paint();
}

// The bytes returned are the slot's stored bytes, both after setting and when only reading.
ImageBytes ImageButton::SetPicture(StoredImage& slot, std::optional<ImageBytes> set) {
    if (set) {
        slot.Set(std::move(*set));
        Paint();
    }
    return slot.bytes();
}

void ImageButton::SetImages(const ButtonImages& images) {
    // Only the members given change; the single Paint at the end covers all of them.
    if (images.normal) normal_.Set(*images.normal);
    if (images.hover) hover_.Set(*images.hover);
    if (images.pressed) pressed_.Set(*images.pressed);
    if (images.disabled) disabled_image_.Set(*images.disabled);
    if (images.mode) image_mode_ = *images.mode;
    if (images.margins) margins_ = *images.margins;
    Paint();
}

EdgeRect ImageButton::NineGridMargins(std::optional<EdgeRect> set) {
    if (set) {
        // Stored as widths. Given edges {4, 2, 20, 10} are stored as {4, 2, 16, 8} and read back
        // as {4, 2, 20, 10}.
        margins_ = {set->left, set->top, set->right - set->left, set->bottom - set->top};
        if (image_mode_ == ButtonImageMode::kNineGrid) Paint();
    }
    return {margins_.left, margins_.top, margins_.left + margins_.right, margins_.top + margins_.bottom};
}

void ImageButton::PaintState(std::optional<ButtonState> state) {
    ShowState(state.value_or(drawn_state()), Redrawing::kAlways, 0);
}

bool ImageButton::OnPaintRequested() {
    PaintState();
    return true;
}

void ImageButton::DrawStateImage(cairo_t* cr, const RectF& r, ButtonState state) {
    // A disabled button uses its disabled picture, or the normal one when that slot is empty.
    // Otherwise hover and pressed use their own slots and every other state uses normal. An empty
    // chosen slot draws no picture at all.
    const StoredImage* picture = &normal_;
    if (disabled())
        picture = disabled_image_.empty() ? &normal_ : &disabled_image_;
    else if (state == ButtonState::kHover)
        picture = &hover_;
    else if (state == ButtonState::kPressed)
        picture = &pressed_;
    const ImagePtr& image = picture->image();
    if (!image) return;
    switch (image_mode_) {
    // Natural mode draws at the image's own size from the button's origin and ignores r.
    case ButtonImageMode::kNatural: DrawImageNatural(cr, image->Surface(), MakeRectF(0, 0, image->Width(), image->Height())); break;
    case ButtonImageMode::kStretched: DrawImageStretched(cr, image->Surface(), r); break;
    case ButtonImageMode::kNineGrid:
        // margins_ already holds widths, so it goes in unchanged as left, top, right and bottom.
        DrawNineGrid(cr, image->Surface(), r,
                     RectF{static_cast<float>(margins_.left), static_cast<float>(margins_.top),
                           static_cast<float>(margins_.right), static_cast<float>(margins_.bottom)});
        break;
    }
}

Argb ImageButton::CaptionColour() const {
    // With auto colour on, the caption is white or black according to the host background under
    // the button. Its alpha comes from the text colour's top byte: the default 0xD2000000 keeps
    // alpha 210.
    if (!auto_colour_) return text_colour_;
    // White on dark ground, black on light, keeping the text colour's alpha.
    return WithAlpha(IsBackgroundDark(host(), bounds()) ? 0xFFFFFFu : 0u, static_cast<int>(text_colour_ >> 24));
}

bool ImageButton::KeyboardFocused() const {
    // True only when the host's keyboard focus is this button's own handle.
    return host() && CreatedHandle() != 0 && host()->input().keyboard_focus() == CreatedHandle();
}

void ImageButton::OnPaint(PaintContext& context) {
    cairo_t* cr = context.graphics;
    const RectF& r = context.rect;
    ButtonState state = drawn_state();
    // Recorded before drawing, so later checks compare against the look this paint shows.
    drawn_disabled_ = HasDisabledLook();
    DrawStateImage(cr, r, state);

    RectF content = r;
    // The content area is inset one pixel on each side; icon and caption are clipped to it.
    AdjustRectF(1, 1, -2, -2, content);
    bool own_focus_mark = false;
    {
        CairoStateSaver saver(cr);
        SetClipRectF(cr, content, ClipCombine::Intersect);
        const ImagePtr& icon = icon_.image();
        Size icon_size = icon ? Size{icon->Width(), icon->Height()} : Size{};
        Size caption_size;
        if (!text_.empty()) {
            if (auto m = MeasureCharRange(cr, text_, font_, format_, 0, static_cast<int>(text_.size()), content))
                caption_size = {static_cast<int>(std::lround(m->width)), static_cast<int>(std::lround(m->height))};
        }
        // The layout uses the whole button size, not the inset, and is kept for last_places.
        places_ = PlaceIconAndCaption(layout_, {Width(), Height()}, icon_size, caption_size, offset_, gap_);
        // While held, icon and caption move one pixel right and down.
        if (state == ButtonState::kPressed) {
            AdjustRectF(1, 1, 0, 0, places_.icon);
            AdjustRectF(1, 1, 0, 0, places_.caption);
        }
        // A subclass draws first, so the icon and caption paint over its content.
        own_focus_mark = OnDrawContent(context, state, places_.caption, places_.icon);
        if (icon) DrawImageNatural(cr, icon->Surface(), places_.icon);
        if (!text_.empty()) {
            // An effect colour of 0 is passed as none.
            std::optional<Argb> effect = effect_colour_ ? std::optional<Argb>(effect_colour_) : std::nullopt;
            DrawTextEffect(cr, places_.caption, text_, font_, CaptionColour(), format_, text_effect_, effect);
        }
    }
    // The frame sits two pixels inside the edge and one pixel shorter at the bottom than at the
    // top.
    if (!own_focus_mark && KeyboardFocused())
        DrawBorder(cr, RectF{r.left + 2, r.top + 2, r.width - 4, r.height - 5}, kBorderDashed);
}

Word ImageButton::HandleMessage(ControlHandle self, unsigned event, Word wparam, Word lparam) {
    if (event == EvDisabledLookQuery) {
        // The disabled picture is the disabled look: shown at full alpha.
        if (!HasDisabledLook()) return -1;
        // A repaint happens only when the surface does not already hold the disabled picture.
        if (!drawn_disabled_) PaintState();
        return 0;
    }
    return ButtonBase::HandleMessage(self, event, wparam, lparam);
}

bool ImageButton::OnMouseLeave(const CrossingEvent& e) {
    // The base ends the hover first; the look check below then runs against the new state.
    ButtonBase::OnMouseLeave(e);
    // Disabling or enabling a button ends its hover; the look may change
    // to or from the disabled picture even when the state does not.
    if (drawn_disabled_ != HasDisabledLook()) PaintState();
    return true;
}

bool ImageButton::OnTransitionEnd() {
    SetTransition(0);
    return true;
}

bool ImageButton::OnDestroyed() {
    // The pictures are released, and drawn_disabled_ is cleared with them so no later check relies
    // on a stale look.
    for (StoredImage* picture : {&normal_, &hover_, &pressed_, &disabled_image_}) picture->Clear();
    drawn_disabled_ = false;
    return ButtonBase::OnDestroyed();
}

}  // namespace vidmora::toolkit
