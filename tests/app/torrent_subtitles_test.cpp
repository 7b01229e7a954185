// Where the subtitle list of a film lies: beside its play address, with the
// play address's own key; nothing for addresses that are no play address.
#include <gtest/gtest.h>

#include "app/torrent_subtitles.h"

namespace vidmora::app {
namespace {

TEST(TorrentSubtitles, TheListLiesUnderThePlayAddressWithItsKey) {
    const std::string gcid(40, 'A');
    struct Case {
        std::string play, list;
    };
    const std::vector<Case> cases = {
        {"http://127.0.0.1:8080/play/" + gcid + "/1?key=0F9A", "http://127.0.0.1:8080/play/" + gcid + "/1/subs?key=0F9A"},
        {"http://localhost:81/play/" + gcid + "/12?key=BEEF", "http://localhost:81/play/" + gcid + "/12/subs?key=BEEF"},
        {"http://127.0.0.1:8080/play/" + gcid + "/1", ""},
        {"http://127.0.0.1:8080/media/" + gcid + "?key=0F9A", ""},
        {"http://127.0.0.1:8080/play/" + gcid + "/1?key=0F9A&x=1", ""},
        {"https://example.com/play/" + gcid + "/1?key=0F9A", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(SubtitleListAddress(c.play), c.list) << c.play;
}

}  // namespace
}  // namespace vidmora::app
