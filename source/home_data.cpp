/*
 * Reads the home data message into lists of values found between marker pairs, and applies the
 * home screen's rules for offering an update, pressing a banner and stepping through banners.
 */
#include "source/home_data.h"

#include "text/text_between.h"

namespace vidmora {

HomeDataFields ReadHomeData(std::string_view message) {
    HomeDataFields f;
    f.versionInfo = SplitText(TextBetween(message, "bber", "bbeq"), "|");
    // Each list field takes every match (BetweenMode::kAll), so banners and recommendations can
    // hold any number of entries.
    TextBetween(message, "dkc", "dkw", BetweenMode::kAll, &f.bannerLinks);
    TextBetween(message, "tz", "jz", BetweenMode::kAll, &f.bannerImageUrls);
    TextBetween(message, "syM", "syC", BetweenMode::kAll, &f.recommendedNames);
    TextBetween(message, "syD", "syZ", BetweenMode::kAll, &f.recommendedHashes);
    return f;
}

bool AnnouncesNewerVersion(const TextList& versionInfo) {
    if (versionInfo.Count() < 1) return false;
    // Texts compare their chars as unsigned bytes, a prefix first.
    return std::string_view(versionInfo.Item(1)) > kClientVersion;
}

BannerAction BannerPressAction(const TextList& links, int index) {
    if (index < 1 || static_cast<std::size_t>(index) > links.Count()) return BannerAction::kNothing;
    // A link such as "abc" has no dot and is sent as a hash request; "a.b" opens in the browser.
    return links.Item(index).find('.') == Text::npos ? BannerAction::kHashRequest : BannerAction::kShellOpen;
}

int PreviousBannerIndex(int index) { return index < 2 ? index : index - 1; }

// With 3 images, index 3 stays 3, index 2 moves to 3.
int NextBannerIndex(int index, int imageCount) { return index < imageCount ? index + 1 : index; }

}  // namespace vidmora
