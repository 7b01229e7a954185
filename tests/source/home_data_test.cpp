#include "source/home_data.h"

#include <gtest/gtest.h>

namespace vidmora {
namespace {

TEST(HomeData, ReadsEveryFieldInOrderInAnyLetterCase) {
    const std::string message =
        "首页展示bber4.7|http://127.0.0.1:7210/update/vidmora.zipbbeq"
        "dkc0123456789ABCDEF0123456789ABCDEF01234567dkw tzhttp://h/b1.pngjz"
        "DKChttp://example.org/pageDKW TZhttp://h/b2.pngJZ"
        "syMFirst filmsyC syD1111111111111111111111111111111111111111syZ"
        "SYM第二部SYC SYD2222222222222222222222222222222222222222SYZ";
    const HomeDataFields f = ReadHomeData(message);
    EXPECT_EQ(f.versionInfo, (TextList{"4.7", "http://127.0.0.1:7210/update/vidmora.zip"}));
    EXPECT_EQ(f.bannerLinks, (TextList{"0123456789ABCDEF0123456789ABCDEF01234567", "http://example.org/page"}));
    EXPECT_EQ(f.bannerImageUrls, (TextList{"http://h/b1.png", "http://h/b2.png"}));
    EXPECT_EQ(f.recommendedNames, (TextList{"First film", "第二部"}));
    EXPECT_EQ(f.recommendedHashes.Count(), 2u);
}

TEST(HomeData, MissingFieldsGiveNoEntries) {
    const HomeDataFields f = ReadHomeData("首页展示 nothing here");
    EXPECT_TRUE(f.versionInfo.Empty());
    EXPECT_TRUE(f.bannerLinks.Empty());
    EXPECT_TRUE(f.recommendedNames.Empty());
    EXPECT_FALSE(AnnouncesNewerVersion(f.versionInfo));
    // A version without an address still gives the version alone.
    EXPECT_EQ(ReadHomeData("bber4.7bbeq").versionInfo, (TextList{"4.7"}));
}

TEST(HomeData, VersionsCompareByteByByte) {
    struct Case { const char* version; bool newer; };
    const Case cases[] = {
        {"4.7", true}, {"4.6", false}, {"4.5", false},
        {"4.10", false},  // "1" sorts before "6"
        {"4.6.1", true},  // longer with the same start
        {"5", true}, {"", false}, {"\xB0\xE6", true},  // a high byte counts as large
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AnnouncesNewerVersion(TextList{c.version, "http://u"}), c.newer) << c.version;
    }
}

TEST(HomeData, BannerPressDependsOnTheDotInTheLink) {
    const TextList links{"0123456789ABCDEF0123456789ABCDEF01234567", "https://vidmora.example/x"};
    EXPECT_EQ(BannerPressAction(links, 1), BannerAction::kHashRequest);
    EXPECT_EQ(BannerPressAction(links, 2), BannerAction::kShellOpen);
    EXPECT_EQ(BannerPressAction(links, 3), BannerAction::kNothing);
    EXPECT_EQ(BannerPressAction(links, 0), BannerAction::kNothing);
    EXPECT_EQ(BannerPressAction(TextList{}, 1), BannerAction::kNothing);
}

TEST(HomeData, ArrowsWalkBetweenTheFirstAndLastImage) {
    // Three images: next three times from 1 gives 2, 3, 3; previous at 1 stays.
    int index = 1;
    std::vector<int> seen;
    for (int i = 0; i < 3; ++i) seen.push_back(index = NextBannerIndex(index, 3));
    EXPECT_EQ(seen, (std::vector<int>{2, 3, 3}));
    EXPECT_EQ(PreviousBannerIndex(1), 1);
    EXPECT_EQ(PreviousBannerIndex(3), 2);
    // One address fetches nothing: no images, and next does nothing.
    EXPECT_EQ(NextBannerIndex(1, 0), 1);
    // Before any home data the index is 0 and neither arrow moves it.
    EXPECT_EQ(PreviousBannerIndex(0), 0);
    EXPECT_EQ(NextBannerIndex(0, 0), 0);
}

}  // namespace
}  // namespace vidmora
