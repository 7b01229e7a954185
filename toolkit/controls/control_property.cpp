/*
 * Builds the fonts that control properties ask for, each through CreateFontOrDefault, and decides
 * from the host window's frame style whether controls made under a parent are rounded by default.
 */
#include "toolkit/controls/control_property.h"

#include "toolkit/core/host_window.h"
#include "toolkit/core/resources.h"

namespace vidmora::toolkit {

namespace {

constexpr float kDefaultFontSize = 12;

}  // namespace

Font FontFromOptions(const std::optional<Text>& face, std::optional<float> size, std::optional<int> style) {
    // With no option given, the shared DefaultFont itself is returned rather than a new font built
    // from its parts.
    if (!face && !size && !style) return DefaultFont();
    return CreateFontOrDefault(face.value_or(FontFamilyName(DefaultFont())), size.value_or(kDefaultFontSize),
                               style.value_or(kFontRegular));
}

Font FontWithFace(const Font& font, const Text& face) { return CreateFontOrDefault(face, font.SizePx(), font.Style()); }

Font FontWithSize(const Font& font, float size) {
    return CreateFontOrDefault(FontFamilyName(font), size, font.Style());
}

Font FontWithStyle(const Font& font, int style) {
    return CreateFontOrDefault(FontFamilyName(font), font.SizePx(), style);
}

bool HostIsRounded(const ParentRef& parent) {
    HostWindow* host = parent.window() ? HostWindow::FromWindow(parent.window()) : nullptr;
    // A parent given as a control finds its host through the handle table; when no host is found
    // at all, controls count as rounded.
    if (!host && parent.control()) host = handles::FindHost(parent.control());
    return !host || host->compositor().look().frame_style != FrameStyle::kSquare;
}

}  // namespace vidmora::toolkit
