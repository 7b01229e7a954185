// Reading the home data message: the latest client version with its update
// address, the banners (a link and an image address each) and the
// recommended videos (a name and an info-hash each), each value standing
// between a left and a right marker in any letter case. And the small rules
// the home screen applies to them: when to offer the update, what a banner
// click does, how the arrows walk the banners.
//
// Stateless; safe from any thread.
#pragma once

#include <string_view>

#include "text/text.h"

namespace vidmora {

// The client's own version, compared with the one the server announces.
inline constexpr std::string_view kClientVersion = "4.6";

struct HomeDataFields {
    TextList versionInfo;  // the first version value split on "|": version, update address
    TextList bannerLinks;
    TextList bannerImageUrls;
    TextList recommendedNames;
    TextList recommendedHashes;
};

HomeDataFields ReadHomeData(std::string_view message);

// True when the announced version (item 1) is greater than ours, byte by
// byte with bytes unsigned and a prefix counting as smaller; so "4.10" is
// not newer than "4.6". An empty list is never newer.
bool AnnouncesNewerVersion(const TextList& versionInfo);

enum class BannerAction {
    kNothing,      // no banner at that index
    kHashRequest,  // a link without a "." is an info-hash to play
    kShellOpen,    // anything else is handed to the user's browser
};

// What pressing banner `index` (1-based) does with these links.
BannerAction BannerPressAction(const TextList& links, int index);

// The banner index after the previous or next arrow: it stays between 1 and
// the number of images, and stays put when there is nowhere to go.
int PreviousBannerIndex(int index);
int NextBannerIndex(int index, int imageCount);

}  // namespace vidmora
