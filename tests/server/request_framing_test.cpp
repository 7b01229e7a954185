/*
 * TakeRequests splits the bytes buffered from one link connection into requests. It reports how
 * many bytes it consumed and whether the bytes are unreadable. When settled is true the connection
 * has gone quiet, so a request with no visible end is taken as it stands. When it is false such a
 * request waits for more bytes. The tables check both which requests come out and how many bytes
 * stay in the buffer.
 */
#include <gtest/gtest.h>

#include "server/request_framing.h"

namespace vidmora::server {
namespace {

// Both ids are forty hexadecimal characters, so a bare id or a hash request is complete by its
// length.
const std::string kHash = "0123456789ABCDEF0123456789ABCDEF01234567";
const std::string kGcid = "89ABCDEF0123456789ABCDEF0123456789ABCDEF";

struct Case {
    const char* what;
    std::string buffer;
    // True when the connection has gone quiet and no more bytes are expected for now.
    bool settled;
    std::vector<std::string> requests;
    std::size_t left;  // bytes left waiting in the buffer
};

TEST(RequestFraming, CutsRequestsWhereTheyVisiblyEnd) {
    // A link request has no fixed length. It ends only at quiet or where the next request's marker
    // begins, as the cases below show.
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
        {"white space only", " \r\n", true, {}, 0},
        {"white space before a hello", "\r\n vmhome", false, {"vmhome"}, 0},
        {"half an address waits", "htt", false, {}, 3},
        {"an address without its host's end waits", "http://host", false, {}, 11},
    };
    for (const Case& c : cases) {
        FramedRequests framed = TakeRequests(c.buffer, c.settled);
        EXPECT_EQ(framed.requests, c.requests) << c.what;
        // Unconsumed bytes stay for the next read. Half a hash, vidmora:0123, leaves all 12 bytes
        // waiting.
        EXPECT_EQ(c.buffer.size() - framed.consumed, c.left) << c.what;
        EXPECT_FALSE(framed.unreadable) << c.what;
    }
}

// Bytes that are not our protocol make the connection unreadable: it is
// closed and nothing in it is answered, not even a request before them. A
// marker counts only where a request begins, so a request hidden in HTTP
// is never found.
TEST(RequestFraming, AnythingButOurRequestsIsUnreadable) {
    // When the bytes are unreadable, even a valid request before the bad bytes comes out empty, so
    // nothing on such a connection is answered.
    struct Unreadable {
        const char* what;
        std::string buffer;
        bool settled;
    };
    const std::vector<Unreadable> cases = {
        {"a browser's POST with a hash request for body",
         "POST / HTTP/1.1\r\nHost: 127.0.0.1:7209\r\nContent-Length: 48\r\n\r\nvidmora:" + kHash, false},
        {"an image's GET naming a hash request and a hello",
         "GET /vidmora:" + kHash + "vmhome HTTP/1.1\r\nHost: 127.0.0.1:7209\r\n\r\n", false},
        {"the first letter of an HTTP word", "G", false},
        {"HTTP words", "OPTIONS * HTTP/1.1\r\n", false},
        {"HEAD", "HEAD / HTTP/1.0\r\n\r\n", false},
        {"PUT", "PUT /x HTTP/1.1\r\n", false},
        {"garbage", "\x01\x02garbage", false},
        {"garbage before a hello", "xyzvmhome", false},
        {"a hello, then garbage", "vmhome\x01vidmora:" + kHash, false},
        {"a hello in the wrong case", "VMHOME", false},
        {"half a hello when quiet", "vmho", true},
        {"a gcid with one digit too many", kGcid + "9", true},
        {"a gcid and garbage", kGcid + "zz", false},
        {"an address of another path", "http://host/index.html?url=vidmora:" + kHash, false},
        {"an address without a host", "http:///webfilemail_interface?action=webfilemail_url_analysis&url=x", false},
        {"half an address when quiet", "htt", true},
    };
    // Several cases are short prefixes that are unreadable only when quiet, such as vmho or htt.
    // The same bytes wait in the readable table while the connection is not settled.
    for (const Unreadable& c : cases) {
        FramedRequests framed = TakeRequests(c.buffer, c.settled);
        EXPECT_TRUE(framed.unreadable) << c.what;
        EXPECT_TRUE(framed.requests.empty()) << c.what;
    }
}

}  // namespace
}  // namespace vidmora::server
