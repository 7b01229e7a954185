/*
 * Builds Pango font descriptions from a family, a pixel size and style bits, and checks family
 * names against fontconfig before a font is made. CreateFontOrDefault converts the GBK face to
 * UTF-8 and falls back to DefaultFont's family when fontconfig lists no such family. When neither
 * family exists, the result is a null Font. The system face starts from fontconfig's match for the
 * generic sans-serif name and goes through SystemFaceFromFamily, which answers "宋体" for Tahoma,
 * empty or unusable names.
 */
#include "toolkit/core/font.h"

#include <fontconfig/fontconfig.h>

#include "toolkit/core/pango_handles.h"
#include "toolkit/core/resources.h"
#include "text/encoding.h"

namespace vidmora::toolkit {

Font::Font(const std::string& familyUtf8, float sizePx, int style) : size_(sizePx), style_(style) {
    FontDescriptionPtr d(pango_font_description_new());
    pango_font_description_set_family(d.get(), familyUtf8.c_str());
    // Absolute size is in Pango units, so 12 px becomes 12 * PANGO_SCALE. Only bold and italic
    // reach the description; underline and strikeout stay in style_ alone.
    pango_font_description_set_absolute_size(d.get(), sizePx * PANGO_SCALE);
    pango_font_description_set_weight(d.get(), (style & kFontBold) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(d.get(), (style & kFontItalic) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    desc_ = std::shared_ptr<PangoFontDescription>(std::move(d));
}

std::string Font::FamilyUtf8() const {
    if (!desc_) return {};
    const char* family = pango_font_description_get_family(desc_.get());
    return family ? family : "";
}

bool Font::operator==(const Font& o) const {
    // Two null fonts are equal, and a null font never equals a non-null one. Otherwise style,
    // pixel size and the Pango description must all match.
    if (IsNull() || o.IsNull()) return IsNull() == o.IsNull();
    return style_ == o.style_ && size_ == o.size_ && pango_font_description_equal(desc_.get(), o.desc_.get());
}

bool FontFamilyExists(const std::string& familyUtf8) {
    if (familyUtf8.empty()) return false;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(familyUtf8.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    // FcFontList matches the family pattern against the installed fonts, and any result at all
    // counts as the family existing.
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    bool found = fonts && fonts->nfont > 0;
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

Font CreateFontOrDefault(const Text& face, float sizePx, int style) {
    std::string family = GbkToUtf8(face);
    if (!FontFamilyExists(family)) {
        family = DefaultFont().FamilyUtf8();
        // A null font results only when both the requested face and the default family are
        // unknown.
        if (!FontFamilyExists(family)) return {};
    }
    return Font(family, sizePx, style);
}

Text FontFamilyName(const Font& font) {
    std::u16string name = Utf8ToU16(font.FamilyUtf8());
    // The cut is made in UTF-16 units before converting back to GBK, not in GBK bytes.
    if (name.size() > 31) name.resize(31);
    return U16ToGbk(name);
}

namespace {

// The family fontconfig gives for the generic "sans-serif": what the desktop
// draws its interface text in.
std::string DesktopSansFamily() {
    std::string family;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
    if (!pattern) return family;
    // Config and default substitution turn the generic name into a concrete family before the
    // match.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* name = nullptr;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name)
        family = reinterpret_cast<const char*>(name);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return family;
}

}  // namespace

Text SystemFaceFromFamily(const std::string& familyUtf8) {
    const Text songti = Gbk("宋体");
    if (familyUtf8.empty()) return songti;
    Text face = Utf8ToGbkText(familyUtf8);
    if (face == "Tahoma") face = songti;
    // A face that gives a null font at 12 px means neither it nor the default family exists, so
    // "宋体" is answered instead.
    if (CreateFontOrDefault(face, 12.0f, kFontRegular).IsNull()) return songti;
    return face;
}

// Every SystemFont value gets the same answer; the argument is not used.
Text SystemFontFace(SystemFont) { return SystemFaceFromFamily(DesktopSansFamily()); }

}  // namespace vidmora::toolkit
