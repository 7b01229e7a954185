// Cutting a large search result page into its rows: TextBetween in the
// all-occurrences mode over a page of about 1 MB holding 2,000 result rows,
// then the fields of each row, as the result scraping does.
#include <benchmark/benchmark.h>

#include "text/encoding.h"
#include "text/text_between.h"

namespace vidmora {
namespace {

constexpr int kRows = 2000;
constexpr std::size_t kPageBytes = 1 << 20;

// A GBK page shaped like a torrent-search result table, padded so that the
// rows together fill about 1 MB.
Text MakeResultPage() {
    const Text title = Gbk("电影名称 第");
    Text page = "<html><head><meta charset=gbk></head><body><table><tr><th>" + Gbk("名称") +
                "</th><th>" + Gbk("播放") + "</th></tr>\n";
    const std::size_t row_budget = kPageBytes / kRows;
    for (int i = 0; i < kRows; ++i) {
        char hash[41];
        std::snprintf(hash, sizeof hash, "%040X", i * 2654435761u);
        Text row = "<tr class=\"item\"><td><a href=\"/view/" + std::string(hash) + "\" target=\"_blank\">" +
                   title + std::to_string(i) + "</a></td><td>1." + std::to_string(i % 10) +
                   " GB</td><td class=\"note\">";
        row.append(row_budget > row.size() + 16 ? row_budget - row.size() - 16 : 0, 'x');
        row += "</td></tr>\n";
        page += row;
    }
    page += "</table><p>Copyright</p></body></html>";
    return page;
}

void BM_TextBetweenAllRows(benchmark::State& state) {
    const Text page = MakeResultPage();
    for (auto _ : state) {
        TextList rows;
        Text count = TextBetween(page, "<tr class=\"item\">", "</tr>", BetweenMode::kAll, &rows);
        benchmark::DoNotOptimize(count);
        if (rows.Count() != kRows) state.SkipWithError("wrong number of rows");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
    state.counters["page_bytes"] = static_cast<double>(page.size());
}
BENCHMARK(BM_TextBetweenAllRows)->Unit(benchmark::kMillisecond);

// A hostile page: every row opens and none closes. Each left marker would
// otherwise be followed to the end of the page.
void BM_TextBetweenRowsNeverClosed(benchmark::State& state) {
    Text page;
    for (int i = 0; i < kRows; ++i) page += "<tr class=\"item\">" + std::string(kPageBytes / kRows - 17, 'x');
    for (auto _ : state) {
        TextList rows;
        benchmark::DoNotOptimize(TextBetween(page, "<tr class=\"item\">", "</tr>", BetweenMode::kAll, &rows));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_TextBetweenRowsNeverClosed)->Unit(benchmark::kMillisecond);

// The same page cut into rows, and each row into its three fields.
void BM_ScrapeRowsAndFields(benchmark::State& state) {
    const Text page = MakeResultPage();
    for (auto _ : state) {
        TextList rows;
        TextBetween(page, "<tr class=\"item\">", "</tr>", BetweenMode::kAll, &rows);
        for (const Text& row : rows) {
            benchmark::DoNotOptimize(TextBetween(row, "\" target=\"_blank\">", "</a"));
            benchmark::DoNotOptimize(TextBetween(row, "/view/", "\" "));
            benchmark::DoNotOptimize(TextBetween(row, "<td>", "</td>"));
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_ScrapeRowsAndFields)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vidmora

BENCHMARK_MAIN();
