// One info-hash rule on both ends of the server link: the SHA-1 of the
// torrent's "info" dictionary exactly as its bytes stand in the file, for v1,
// hybrid and v2-only torrents alike. The client's torrent reading and the
// server's library must name the same torrent the same way.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>

#include "server/ids.h"
#include "server/library.h"
#include "source/link_input.h"
#include "tests/support/temp_dir.h"

namespace vidmora {
namespace {
namespace fs = std::filesystem;

// The "info" value's bytes, found by walking the bencoding here rather than
// through libtorrent, so the expectation does not share the code under test.
std::string InfoBytes(const std::string& torrent) {
    const std::size_t key = torrent.find("4:info");
    if (key == std::string::npos) return {};
    std::size_t at = key + 6;
    const std::size_t start = at;
    int depth = 0;
    do {
        const char c = torrent[at];
        if (c == 'd' || c == 'l') {
            ++depth;
            ++at;
        } else if (c == 'e') {
            --depth;
            ++at;
        } else if (c == 'i') {
            at = torrent.find('e', at) + 1;
        } else {
            const std::size_t colon = torrent.find(':', at);
            at = colon + 1 + std::stoul(torrent.substr(at, colon - at));
        }
    } while (depth > 0 && at < torrent.size());
    return torrent.substr(start, at - start);
}

TEST(InfoHash, ClientAndServerAgreeOnEveryKindOfTorrent) {
    testing::TempDir folder("vidmora-infohash");
    const fs::path dir(folder.path());
    fs::create_directories(dir / "Film");
    std::ofstream(dir / "Film" / "Film.mp4", std::ios::binary) << std::string(100000, 'v');
    std::ofstream(dir / "Film" / "Extra.mp4", std::ios::binary) << std::string(40000, 'x');

    struct Case {
        const char* kind;
        lt::create_flags_t flags;
    };
    const std::vector<Case> cases = {{"v1", lt::create_torrent::v1_only},
                                     {"hybrid", {}},
                                     {"v2", lt::create_torrent::v2_only}};
    for (const Case& c : cases) {
        lt::file_storage storage;
        storage.add_file("Film/Extra.mp4", 40000);
        storage.add_file("Film/Film.mp4", 100000);
        lt::create_torrent made(storage, 16 * 1024, c.flags);
        lt::set_piece_hashes(made, dir.string());
        std::string bytes;
        lt::bencode(std::back_inserter(bytes), made.generate());
        const fs::path file = dir / (std::string(c.kind) + ".torrent");
        std::ofstream(file, std::ios::binary) << bytes;

        const std::string expected = server::Sha1Hex(InfoBytes(bytes));
        ASSERT_EQ(expected.size(), 40u) << c.kind;
        EXPECT_EQ(ReadTorrentInfoHash(file), expected) << c.kind << ": the client's reading";

        std::vector<std::string> warnings;
        std::optional<server::Library> library = server::Library::Scan(dir, &warnings);
        ASSERT_TRUE(library) << c.kind;
        EXPECT_NE(library->FindItem(expected), nullptr) << c.kind << ": the server's library";
        fs::remove(file);
    }
}

}  // namespace
}  // namespace vidmora
