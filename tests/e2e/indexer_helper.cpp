// A Torznab indexer for end-to-end tests, run inside the test's namespace.
// Its feed holds three items, whatever the keyword: the torrent given (by
// the address of its .torrent file only, which this helper serves), a
// Chinese title named by its hash and an escaped title named by a magnet
// link. Prints
//   indexer <address to give vidmora-server --torznab>
// and serves until SIGTERM or SIGINT.
//
//   indexer_helper TORRENT_FILE TITLE
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <libtorrent/torrent_info.hpp>

#include "tests/server/test_indexer.h"
#include "tests/support/stop_signals.h"

int main(int argc, char** argv) {
    using namespace vidmora::server::test;
    if (argc != 3) {
        std::fprintf(stderr, "usage: indexer_helper TORRENT_FILE TITLE\n");
        return 2;
    }
    const vidmora::testing::StopSignals stop;

    std::ifstream in(argv[1], std::ios::binary);
    std::string torrent(std::istreambuf_iterator<char>(in), {});
    const std::string title = argv[2];
    // The item's size is the torrent's, as an indexer would give it.
    const long long size =
        lt::torrent_info(lt::span<char const>(torrent.data(), static_cast<std::ptrdiff_t>(torrent.size())), lt::from_span)
            .total_size();
    TestIndexer* indexer = nullptr;
    TestIndexer served([&](const IndexerQuery&) {
        return TorznabDocument(
            "<item><title>" + title + "</title><link>" + indexer->FileUrl("swarm.torrent") +
            "</link><size>" + std::to_string(size) +
            "</size><torznab:attr name=\"seeders\" value=\"100\"/></item>\n"
            "<item><title><![CDATA[中文片名 第1集]]></title><size>734003200</size>"
            "<torznab:attr name=\"infohash\" value=\"C0FFEE0123456789ABCDEF0123456789ABCDEF01\"/>"
            "<torznab:attr name=\"seeders\" value=\"50\"/></item>\n"
            "<item><title>Tom &amp; Jerry &lt;1080p&gt;</title><size>1288490188</size>"
            "<torznab:attr name=\"magneturl\" value=\"magnet:?xt=urn:btih:DECAF00123456789ABCDEF0123456789ABCDEF02"
            "&amp;dn=Tom\"/><torznab:attr name=\"seeders\" value=\"20\"/></item>\n");
    });
    indexer = &served;
    served.AddFile("swarm.torrent", torrent);
    std::printf("indexer %s\n", served.Address().c_str());
    std::fflush(stdout);
    stop.Wait();
    return 0;
}
