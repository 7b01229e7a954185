// How a text is laid out in its rectangle: wrapping, alignment, trimming,
// the access-key prefix, tab stops and the flags of the toolkit's string
// formats. A plain value: copying gives an independent format.
#pragma once

#include <vector>

namespace vidmora::toolkit {

enum TextFormatFlags : int {
    kFormatDirectionRightToLeft = 0x1,
    kFormatDirectionVertical = 0x2,
    kFormatNoFitBlackBox = 0x4,
    kFormatDisplayFormatControl = 0x20,
    kFormatNoFontFallback = 0x400,  // accepted; fallback fonts are always used
    kFormatMeasureTrailingSpaces = 0x800,
    kFormatNoWrap = 0x1000,
    kFormatLineLimit = 0x2000,  // only whole lines are shown
    kFormatNoClip = 0x4000,     // the text may draw outside its rectangle
};

// Alignment along a line (Align) and of the lines in the rectangle (LineAlign).
enum TextAlign : int { kAlignNear = 0, kAlignCenter = 1, kAlignFar = 2 };

enum TextTrimming : int {
    kTrimNone = 0,
    kTrimCharacter = 1,
    kTrimWord = 2,
    kTrimEllipsisCharacter = 3,  // "…" after the last character that fits
    kTrimEllipsisWord = 4,
    kTrimEllipsisPath = 5,       // "…" in the middle
};

// What "&" in a text does: nothing; hides itself and underlines the next
// letter; hides itself only. "&&" is a literal "&" in both latter modes.
enum TextHotkeyPrefix : int { kHotkeyNone = 0, kHotkeyShow = 1, kHotkeyHide = 2 };

class TextFormat {
public:
    TextFormat() = default;
    explicit TextFormat(int flags) : flags_(flags) {}

    int Flags() const { return flags_; }
    void SetFlags(int flags) { flags_ = flags; }
    int Align() const { return align_; }
    void SetAlign(int align) { align_ = align; }
    int LineAlign() const { return lineAlign_; }
    void SetLineAlign(int align) { lineAlign_ = align; }
    int Trimming() const { return trimming_; }
    void SetTrimming(int trimming) { trimming_ = trimming; }
    int HotkeyPrefix() const { return hotkeyPrefix_; }
    void SetHotkeyPrefix(int prefix) { hotkeyPrefix_ = prefix; }

    // The first tab stop lies at firstOffset + stops[0], each next one the
    // following distance further; the last distance repeats without end.
    void SetTabStops(float firstOffset, std::vector<float> stops) {
        tabOffset_ = firstOffset;
        tabStops_ = std::move(stops);
    }
    float TabOffset() const { return tabOffset_; }
    const std::vector<float>& TabStops() const { return tabStops_; }

    bool operator==(const TextFormat&) const = default;

private:
    int flags_ = 0;
    int align_ = kAlignNear;
    int lineAlign_ = kAlignNear;
    int trimming_ = kTrimCharacter;
    int hotkeyPrefix_ = kHotkeyNone;
    float tabOffset_ = 0;
    std::vector<float> tabStops_;
};

}  // namespace vidmora::toolkit
