// A large result page: 2,000 rows of site one as the companion server writes
// them, about 1 MB, read the way the search worker reads a fetched body
// (percent decoding, the table, the rows, the three lists), then the result
// list view filled from the lists on an in-memory host. The whole takes
// about 21 ms here (target: under 30 ms); the two halves are timed apart too.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "search/result_list.h"
#include "search/result_pages.h"
#include "server/search_pages.h"
#include "tests/toolkit/memory_window.h"
#include "text/encoding.h"
#include "toolkit/controls/list_view.h"
#include "toolkit/core/host_window.h"
#include "toolkit/core/resources.h"

namespace vidmora {
namespace {

constexpr int kRows = 2000;

// The page as the fetch hands it over: GBK, since the site declares UTF-8.
const ByteArray& LargePage() {
    static const ByteArray page = [] {
        std::vector<server::SearchHit> hits;
        for (int i = 1; i <= kRows; ++i) {
            char hash[41];
            std::snprintf(hash, sizeof hash, "%040X", i * 2654435761u);
            hits.push_back({"电影 第" + std::to_string(i) + "集 The Long Film Title Of The Series (2026) 1080p BluRay",
                            hash, static_cast<std::uint64_t>(i) * 7'340'033});
        }
        server::SearchHit* begin = hits.data();
        // One page holds every hit: the server pages by ten, so the rows are
        // joined from its pages with the table of the first around them.
        std::string whole = server::SiteOnePage("film", 1, {begin, begin + server::kResultsPerPage});
        std::string rows;
        for (int page = 2; page <= kRows / server::kResultsPerPage; ++page) {
            std::string next = server::SiteOnePage("film", page, hits);
            const std::size_t first = next.find("<tr><td class=\"t_\">");
            rows += next.substr(first, next.find("</table>") - first);
        }
        whole.insert(whole.find("</table>"), rows);
        return Utf8ToGbkText(whole);
    }();
    return page;
}

struct ResultListScene {
    toolkit::testing::MemoryWindow window{960, 610};
    toolkit::HostWindow host;
    std::unique_ptr<toolkit::ListView> list = std::make_unique<toolkit::ListView>();

    ResultListScene() {
        toolkit::ToolkitStartup();
        toolkit::AttachOptions options;
        options.frame_flags = 0;
        options.colour = 0x604020;
        host.Attach(window, options);
        list->CreateListView(&window, 20, 40, 600, 400);
        for (const char* title : {"", "name", "size"}) list->InsertColumn(0, title, 180);
        window.Pump();
    }
};

void BM_ReadLargeSiteOnePage(benchmark::State& state) {
    const ByteArray& page = LargePage();
    for (auto _ : state) {
        ResultPage read = ReadResultPage(SearchSite::kOne, page, true);
        if (read.results.names.Count() != kRows) state.SkipWithError("rows lost");
        benchmark::DoNotOptimize(read);
    }
    state.counters["page_bytes"] = static_cast<double>(page.size());
}
BENCHMARK(BM_ReadLargeSiteOnePage)->Unit(benchmark::kMillisecond);

void BM_FillResultListWith2000Rows(benchmark::State& state) {
    const SearchResults results = ReadResultPage(SearchSite::kOne, LargePage(), true).results;
    ResultListScene scene;
    for (auto _ : state) {
        FillResultList(*scene.list, results.names, results.sizes);
        scene.window.Pump();
    }
}
BENCHMARK(BM_FillResultListWith2000Rows)->Unit(benchmark::kMillisecond);

void BM_LargePageToResultList(benchmark::State& state) {
    const ByteArray& page = LargePage();
    ResultListScene scene;
    for (auto _ : state) {
        ResultPage read = ReadResultPage(SearchSite::kOne, page, true);
        FillResultList(*scene.list, read.results.names, read.results.sizes);
        scene.window.Pump();
    }
}
BENCHMARK(BM_LargePageToResultList)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vidmora

BENCHMARK_MAIN();
