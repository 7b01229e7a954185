// Fonts of the toolkit: Pango font descriptions with a size in pixels and
// the style bits 1 bold, 2 italic, 4 underline, 8 strikeout.
#pragma once

#include <pango/pango.h>

#include <memory>
#include <string>

#include "text/text.h"

namespace vidmora::toolkit {

enum FontStyle : int {
    kFontRegular = 0,
    kFontBold = 1,
    kFontItalic = 2,
    kFontUnderline = 4,
    kFontStrikeout = 8,
};

// A font: family, size in pixels and style. Copying shares nothing mutable.
// A null font (no family) draws no text.
class Font {
public:
    Font() = default;
    Font(const std::string& familyUtf8, float sizePx, int style);

    bool IsNull() const { return !desc_; }
    explicit operator bool() const { return !IsNull(); }
    const PangoFontDescription* Description() const { return desc_.get(); }
    std::string FamilyUtf8() const;
    float SizePx() const { return size_; }
    int Style() const { return style_; }
    bool operator==(const Font& o) const;

private:
    std::shared_ptr<PangoFontDescription> desc_;
    float size_ = 0;
    int style_ = 0;
};

// Whether fontconfig knows a family of that name (case-insensitive), so that
// a font made from it really draws in that family and not in a substitute.
bool FontFamilyExists(const std::string& familyUtf8);

// A font of the face (GBK text) at the size in pixels and style; when the
// face is unknown, the family of DefaultFont is used instead. Null only when
// neither family exists.
Font CreateFontOrDefault(const Text& face, float sizePx, int style);

// The family name of a font as a GBK text (at most 31 UTF-16 units, as the
// name buffer of the system holds).
Text FontFamilyName(const Font& font);

enum class SystemFont { Menu = 1, Caption = 2, Message = 3 };

// The face name (GBK) the desktop uses for menus, captions or messages. Here
// every one is the desktop's default sans-serif family as fontconfig resolves
// it; "Tahoma" becomes "宋体", and "宋体" is the answer when no font results.
Text SystemFontFace(SystemFont which = SystemFont::Caption);
// The face answered for a family the system names (UTF-8): "Tahoma" and an
// empty or unusable name give "宋体".
Text SystemFaceFromFamily(const std::string& familyUtf8);

}  // namespace vidmora::toolkit
