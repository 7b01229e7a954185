/*
 * Checks the shared resources the toolkit sets up at startup: the default font and how a missing
 * face falls back, the system menu, caption and message faces, the popup window class and cursor,
 * the edit menu entries handed to a registered builder, and the conversion between GBK text and
 * UTF-16. Each fixture test calls ToolkitStartup first, so every expectation reads state that
 * startup has filled in.
 */
#include "toolkit/core/resources.h"

#include <gtest/gtest.h>

#include "text/encoding.h"

namespace vidmora::toolkit {
namespace {

// ToolkitStartup runs before each test, because the font, face and class getters below read what
// it set up.
class StartedToolkit : public ::testing::Test {
protected:
    void SetUp() override { ToolkitStartup(); }
};

TEST_F(StartedToolkit, DefaultFontFallsBackToTheDesktopSansFamilyAt12Pixels) {
    const Font& font = DefaultFont();
    ASSERT_FALSE(font.IsNull());
    EXPECT_EQ(font.SizePx(), 12.0f);
    EXPECT_EQ(font.Style(), kFontRegular);
    // "宋体" does not exist here, so the caption font's face is taken.
    EXPECT_FALSE(FontFamilyExists(GbkToUtf8(Gbk("宋体"))));
    EXPECT_EQ(FontFamilyName(font), SystemFontFace(SystemFont::Caption));
    EXPECT_TRUE(FontFamilyExists(font.FamilyUtf8()));
}

TEST_F(StartedToolkit, SystemFontFaceIsAnExistingFamily) {
    for (SystemFont which : {SystemFont::Menu, SystemFont::Caption, SystemFont::Message}) {
        Text face = SystemFontFace(which);
        EXPECT_TRUE(FontFamilyExists(GbkToUtf8(face))) << face;
        // No system face comes back as the name that SystemFaceFromFamily replaces, which the next
        // test checks.
        EXPECT_NE(face, "Tahoma");
    }
}

TEST_F(StartedToolkit, TahomaAndUnusableSystemFacesBecomeSongti) {
    // Both the replaced family and an empty name map to the same GBK-encoded face, while any other
    // family, as in the third case, passes through unchanged.
    EXPECT_EQ(SystemFaceFromFamily("Tahoma"), Gbk("宋体"));
    EXPECT_EQ(SystemFaceFromFamily(""), Gbk("宋体"));
    EXPECT_EQ(SystemFaceFromFamily("DejaVu Sans"), "DejaVu Sans");
}

TEST_F(StartedToolkit, UnknownFaceTakesTheDefaultFamilyAtTheGivenSizeAndStyle) {
    Font font = CreateFontOrDefault("No Such Face Anywhere", 14.0f, kFontBold);
    ASSERT_FALSE(font.IsNull());
    EXPECT_EQ(font.FamilyUtf8(), DefaultFont().FamilyUtf8());
    EXPECT_EQ(font.SizePx(), 14.0f);
    EXPECT_EQ(font.Style(), kFontBold);
    Font cjk = CreateFontOrDefault(Gbk("文泉驿微米黑"), 16.0f, kFontRegular);
    // The face is requested in GBK, but FamilyUtf8 reports it in UTF-8, and FontFamilyName
    // converts it back to GBK.
    EXPECT_EQ(cjk.FamilyUtf8(), "文泉驿微米黑") << "a family known by its Chinese name is found";
    EXPECT_EQ(FontFamilyName(cjk), Gbk("文泉驿微米黑"));
}

TEST_F(StartedToolkit, SharedResourcesAreFilled) {
    EXPECT_EQ(OsMajorVersion(), 6);
    EXPECT_EQ(DefaultCursor(), platform::IDC_ARROW);
    EXPECT_EQ(PopupClass().name, "Da_DuradoVE");
    EXPECT_EQ(PopupClass().style, 8u);
    EXPECT_EQ(PopupClass().cursor, platform::IDC_ARROW);
    EXPECT_EQ(PopupClass().backgroundColourIndex, 16);
}

TEST_F(StartedToolkit, EditMenuEntriesReachTheMenuBuilderInOrder) {
    std::vector<std::pair<Text, int>> seen;
    // The builder runs during SetEditMenuBuilder itself, since seen is checked with no other call
    // in between; the fourth entry has empty text and key 0.
    SetEditMenuBuilder([&](const std::vector<EditMenuItem>& items) {
        for (const EditMenuItem& i : items) seen.emplace_back(i.text, i.keyCode);
    });
    std::vector<std::pair<Text, int>> expected = {
        {Gbk("剪切(&T)"), 88}, {Gbk("复制(&C)"), 67}, {Gbk("粘贴(&P)"), 86}, {"", 0}, {Gbk("全部选择(&A)"), 65}};
    EXPECT_EQ(seen, expected);
    // Clearing the builder stops later calls from reaching this lambda, whose captured vector is
    // gone once the test returns.
    SetEditMenuBuilder(nullptr);
}

TEST(TextConversion, GbkAndUtf16RoundTrip) {
    Text gbk = Gbk("播放 video");
    // Both directions are checked: GBK to UTF-16 must equal the literal, and converting back must
    // give the same bytes.
    std::u16string wide = AnsiToWide(gbk);
    EXPECT_EQ(wide, u"播放 video");
    EXPECT_EQ(WideToAnsi(wide), gbk);
}

}  // namespace
}  // namespace vidmora::toolkit
