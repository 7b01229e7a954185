// The home data a server sends, as the client reads it: its fields, whether
// it announces a newer version, what each banner press does and how the
// arrows walk the banners.
#include <cstdint>
#include <string_view>

#include "source/home_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vidmora;
    const HomeDataFields fields = ReadHomeData(std::string_view(reinterpret_cast<const char*>(data), size));
    AnnouncesNewerVersion(fields.versionInfo);
    const int banners = static_cast<int>(fields.bannerImageUrls.Count());
    for (int index = 0; index <= static_cast<int>(fields.bannerLinks.Count()) + 1; ++index)
        BannerPressAction(fields.bannerLinks, index);
    for (int index = 1; index <= banners; ++index) {
        const int next = NextBannerIndex(index, banners), previous = PreviousBannerIndex(index);
        if (next < 1 || next > banners || previous < 1 || previous > banners) __builtin_trap();
    }
    return 0;
}
