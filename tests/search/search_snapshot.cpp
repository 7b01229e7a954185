// A picture of a search: the keyword searched on a running companion server
// through the search worker, the page label and the result list view filled
// on an in-memory host, written as a PNG (the README's picture):
//   build/tests/search/search_snapshot HOST:PORT KEYWORD SITE(1|2) OUT.png
#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/event_loop.h"
#include "search/result_list.h"
#include "search/source_search.h"
#include "tests/toolkit/memory_window.h"
#include "text/encoding.h"
#include "toolkit/controls/list_view.h"
#include "toolkit/controls/text_label.h"
#include "toolkit/core/host_window.h"
#include "toolkit/core/resources.h"

using namespace vidmora;

int main(int argc, char** argv) {
    // Exactly four arguments are needed; a wrong count prints the usage and exits with 2, while 1
    // is kept for no answer or a failed PNG write.
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s HOST:PORT KEYWORD SITE(1|2) OUT.png\n", argv[0]);
        return 2;
    }
    // The in-memory window, the composed rectangle and the cairo surface all use this one size, so
    // the pixel copy below stays inside each of them.
    constexpr int kWidth = 640, kHeight = 330;
    platform::EventLoop loop;
    toolkit::testing::MemoryWindow window{kWidth, kHeight};
    toolkit::HostWindow host;
    // The toolkit is started before the host attaches to the in-memory window with no frame flags
    // and a fixed background colour.
    toolkit::ToolkitStartup();
    toolkit::AttachOptions options;
    options.frame_flags = 0;
    options.colour = 0xF4EFEA;
    host.Attach(window, options);

    auto title = std::make_unique<toolkit::TextLabel>();
    auto pageLabel = std::make_unique<toolkit::TextLabel>();
    auto notice = std::make_unique<toolkit::TextLabel>();
    auto list = std::make_unique<toolkit::ListView>();
    const Text keyword = Gbk(argv[2]);
    const bool siteOne = std::string(argv[3]) == "1";
    title->CreateLabel(&window, 12, 8, 420, 24,
                       GbkToU16(Gbk(siteOne ? "搜索视频库1: " : "搜索视频库2: ") + keyword));
    pageLabel->CreateLabel(&window, 520, 8, 100, 24, u"");
    notice->CreateLabel(&window, 12, 300, 616, 24, u"");
    list->CreateListView(&window, 12, 36, 616, 260);
    list->InsertColumn(0, "", 50);
    list->InsertColumn(0, Gbk("名称"), 420);
    list->InsertColumn(0, Gbk("大小"), 120);

    SearchState state;
    bool filled = false;
    // The seams tie the search to this window: keyword and site come from the command line, page
    // label and notices go to the labels, and filling the list sets the flag the loop waits on.
    SearchSeams seams{
        .keywordBoxText = [&] { return keyword; },
        .siteOneChosen = [&] { return siteOne; },
        .setPageLabelText = [&](const Text& text) { pageLabel->Caption(GbkToU16(Gbk("页 ") + text)); },
        .showNotice = [&](const Text& text) { notice->Caption(GbkToU16(text)); },
        .closeNotice = [&] { notice->Caption(u""); },
        .fillResultList =
            [&](const SearchResults& results) {
                FillResultList(*list, results.names, results.sizes);
                filled = true;
            },
    };
    // Both site hosts are the same server address given on the command line.
    SourceSearch search(state, seams, {argv[1], argv[1]});
    search.StartSearch();
    // The loop runs until the result list has been filled or 30 seconds pass; on time-out no
    // picture is written and the exit status is 1.
    if (!loop.RunUntil([&] { return filled; }, std::chrono::seconds(30))) {
        std::fprintf(stderr, "no answer from %s\n", argv[1]);
        return 1;
    }
    // Pending window work is handled and the whole area composed at once, so the pixels read next
    // show the filled list.
    window.Pump();
    host.compositor().ComposeRect({0, 0, kWidth, kHeight}, toolkit::Redraw::kNow);

    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    auto* data = cairo_image_surface_get_data(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    // Each shown pixel goes into its row as one 32-bit word, rows being stride bytes apart as
    // cairo lays out an ARGB32 surface.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            reinterpret_cast<std::uint32_t*>(data + y * stride)[x] = window.ShownPixel(x, y);
    // cairo is told the data changed behind its back before it encodes the PNG.
    cairo_surface_mark_dirty(picture);
    const bool written = cairo_surface_write_to_png(picture, argv[4]) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(picture);
    // The row count and page text are printed even when the write failed; only the write result
    // decides the exit status.
    std::printf("%zu rows, page %s\n", state.results.names.Count(), state.page.c_str());
    return written ? 0 : 1;
}
