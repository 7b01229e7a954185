#include <gtest/gtest.h>

#include "server/request_framing.h"

namespace vidmora::server {
namespace {

const std::string kHash = "0123456789ABCDEF0123456789ABCDEF01234567";
const std::string kGcid = "89ABCDEF0123456789ABCDEF0123456789ABCDEF";

struct Case {
    const char* what;
    std::string buffer;
    bool settled;
    std::vector<std::string> requests;
    std::size_t left;  // bytes left waiting in the buffer
};

TEST(RequestFraming, CutsRequestsWhereTheyVisiblyEnd) {
    const std::string link = "http://host/webfilemail_interface?action=webfilemail_url_analysis&url=%65%64";
    const std::vector<Case> cases = {
        {"one hello", "vmhome", false, {"vmhome"}, 0},
        {"hello with a line end from nc", "vmhome\r\n", false, {"vmhome"}, 0},
        {"hash request complete by its length", "vidmora:" + kHash, false, {"vidmora:" + kHash}, 0},
        {"half a hash waits", "vidmora:0123", false, {}, 12},
        {"half a hash when quiet", "vidmora:0123", true, {"vidmora:0123"}, 0},
        {"a hash too long is one request", "vidmora:" + kHash + "9", true, {"vidmora:" + kHash + "9"}, 0},
        {"empty hash when quiet", "vidmora:", true, {"vidmora:"}, 0},
        {"hello and hash together", "vmhomevidmora:" + kHash, false, {"vmhome", "vidmora:" + kHash}, 0},
        {"two hashes together", "vidmora:" + kHash + "vidmora:" + kGcid, false,
         {"vidmora:" + kHash, "vidmora:" + kGcid}, 0},
        {"gcid", kGcid, false, {kGcid}, 0},
        {"two gcids together", kGcid + kHash, false, {kGcid, kHash}, 0},
        {"half a gcid waits", kGcid.substr(0, 20), false, {}, 20},
        {"link request waits for quiet", link, false, {}, link.size()},
        {"link request when quiet", link, true, {link}, 0},
        {"link request ended by a hello", link + "vmhome", false, {link, "vmhome"}, 0},
        {"half a hello waits", "vmho", false, {}, 4},
        {"garbage when quiet", "\x01\x02garbage", true, {"\x01\x02garbage"}, 0},
        {"white space only", " \r\n", true, {}, 0},
    };
    for (const Case& c : cases) {
        FramedRequests framed = TakeRequests(c.buffer, c.settled);
        EXPECT_EQ(framed.requests, c.requests) << c.what;
        EXPECT_EQ(c.buffer.size() - framed.consumed, c.left) << c.what;
    }
}

}  // namespace
}  // namespace vidmora::server
