// A search that reaches a Torznab indexer: the keyword's Enter (the search
// worker's start) to the first page's rows drawn in the result list, with a
// companion server in this process whose search sites ask a local indexer
// answering 100 items (each with the fields Jackett writes: guid, dates,
// categories, a magnet link with trackers, seeders and peers). Every round
// searches a new keyword, so the server asks the indexer every time; the
// indexer's own time to write its answer is counted as well. Target: under
// 150 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/event_loop.h"
#include "search/result_list.h"
#include "search/source_search.h"
#include "server/companion_server.h"
#include "server/ids.h"
#include "tests/server/test_indexer.h"
#include "tests/support/temp_dir.h"
#include "tests/toolkit/memory_window.h"
#include "toolkit/controls/list_view.h"
#include "toolkit/core/host_window.h"
#include "toolkit/core/resources.h"

namespace vidmora {
namespace {

std::string HundredItems(const server::test::IndexerQuery& query) {
    std::string items;
    for (int i = 1; i <= 100; ++i) {
        const std::string hash = server::Sha1Hex(query.keyword + std::to_string(i));
        const std::string title = "电影 第" + std::to_string(i) + "集 The Long Film Title Of The Series (2026) 1080p BluRay x264";
        items += "<item><title>" + title + "</title><guid>http://127.0.0.1/details/" + hash +
                 "</guid><jackettindexer id=\"test\">Test</jackettindexer><type>public</type>"
                 "<comments>http://127.0.0.1/details/" + hash + "</comments><pubDate>Mon, 14 Dec 2026 05:00:00 +0000</pubDate>"
                 "<size>" + std::to_string(734003200ull + static_cast<unsigned long long>(i)) +
                 "</size><description>" + title + "</description><category>2000</category><category>100001</category>"
                 "<enclosure url=\"magnet:?xt=urn:btih:" + hash + "&amp;dn=x&amp;tr=udp%3A%2F%2Ftracker.example%3A1337\" "
                 "length=\"734003200\" type=\"application/x-bittorrent\"/>"
                 "<torznab:attr name=\"category\" value=\"2000\"/>"
                 "<torznab:attr name=\"seeders\" value=\"" + std::to_string(1000 - i) + "\"/>"
                 "<torznab:attr name=\"peers\" value=\"" + std::to_string(2000 - i) + "\"/>"
                 "<torznab:attr name=\"infohash\" value=\"" + hash + "\"/>"
                 "<torznab:attr name=\"magneturl\" value=\"magnet:?xt=urn:btih:" + hash +
                 "&amp;dn=x&amp;tr=udp%3A%2F%2Ftracker.example%3A1337\"/></item>\n";
    }
    return server::test::TorznabDocument(items);
}

void BM_IndexerSearchEnterToRowsDrawn(benchmark::State& state) {
    server::test::TestIndexer indexer(HundredItems);
    testing::TempDir library("vidmora-bench-library");
    server::ServerOptions options;
    options.library = library.path();
    options.linkPort = 0;
    options.httpPort = 0;
    options.torznab = server::TorznabOptions{};
    options.torznab->indexers = {{indexer.Address(), "key"}};
    server::CompanionServer server(options);
    std::string error;
    if (!server.Start(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const Text host = server.HttpBase().substr(std::string("http://").size());

    toolkit::ToolkitStartup();
    toolkit::testing::MemoryWindow window{960, 610};
    toolkit::HostWindow hostWindow;
    toolkit::AttachOptions attach;
    attach.frame_flags = 0;
    attach.colour = 0x604020;
    hostWindow.Attach(window, attach);
    toolkit::ListView list;
    list.CreateListView(&window, 20, 40, 600, 400);
    for (const char* title : {"", "name", "size"}) list.InsertColumn(0, title, 180);
    window.Pump();

    platform::EventLoop loop;
    SearchState searchState;
    Text keyword;
    std::size_t rows = 0;
    SearchSeams seams{
        .keywordBoxText = [&] { return keyword; },
        .siteOneChosen = [] { return true; },
        .setPageLabelText = [](const Text&) {},
        .showNotice = [](const Text&) {},
        .closeNotice = [] {},
        .fillResultList =
            [&](const SearchResults& results) {
                FillResultList(list, results.names, results.sizes);
                window.Pump();
                rows = results.names.Count();
            },
    };
    SourceSearch search(searchState, seams, {host, host});
    int round = 0;
    for (auto _ : state) {
        keyword = "film" + std::to_string(++round);
        rows = 0;
        search.StartSearch();
        search.Worker().Wait();
        loop.ProcessPending();
        if (rows != 10) state.SkipWithError("the first page did not have ten rows");
    }
}
BENCHMARK(BM_IndexerSearchEnterToRowsDrawn)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
}  // namespace vidmora

BENCHMARK_MAIN();
