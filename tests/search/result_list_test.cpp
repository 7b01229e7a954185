// The result list's rows, and the list view they fill (on an in-memory host).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "search/result_list.h"
#include "tests/toolkit/memory_window.h"
#include "text/encoding.h"
#include "toolkit/controls/list_view.h"
#include "toolkit/core/host_window.h"
#include "toolkit/core/resources.h"

namespace vidmora {
namespace {

// Numbers are written in GBK as "n、". The number of rows follows the names alone: a missing size
// becomes "1024 MB", and extra sizes are dropped.
TEST(ResultListTest, RowsAreNumberedAndRowsWithoutASizeShowTheStandInSize) {
    struct Case {
        TextList names, sizes;
        std::vector<std::array<Text, 3>> rows;
    } cases[] = {
        {{"a", "b", "c"}, {"1.2 GB", "700 MB", "4 GB"},
         {{Gbk("1、"), "a", "1.2 GB"}, {Gbk("2、"), "b", "700 MB"}, {Gbk("3、"), "c", "4 GB"}}},
        // The home data has no sizes.
        {{"a", "b"}, {}, {{Gbk("1、"), "a", "1024 MB"}, {Gbk("2、"), "b", "1024 MB"}}},
        // Site two listed four items but only three sizes.
        {{"a", "b", "c", "d"}, {"1", "2", "3"},
         {{Gbk("1、"), "a", "1"}, {Gbk("2、"), "b", "2"}, {Gbk("3、"), "c", "3"}, {Gbk("4、"), "d", "1024 MB"}}},
        // More sizes than names list no extra row.
        {{"a"}, {"1", "2"}, {{Gbk("1、"), "a", "1"}}},
        {{}, {"1"}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::array<Text, 3>> rows;
        for (const ResultRow& row : ResultListRows(c.names, c.sizes)) rows.push_back({row.number, row.name, row.size});
        EXPECT_EQ(rows, c.rows);
    }
}

// A three-row fill is followed by a two-row fill, and the view must hold only the second. ItemText
// counts rows and columns from 1.
TEST(ResultListTest, FillingReplacesEveryRowOfTheView) {
    toolkit::testing::MemoryWindow window{600, 400};
    toolkit::HostWindow host;
    toolkit::ToolkitStartup();
    toolkit::AttachOptions options;
    options.frame_flags = 0;
    host.Attach(window, options);
    auto list = std::make_unique<toolkit::ListView>();
    list->CreateListView(&window, 10, 10, 500, 300);
    for (const char* title : {"", "name", "size"}) list->InsertColumn(0, title, 100);

    FillResultList(*list, {"one", "two", "three"}, {"1 MB"});
    FillResultList(*list, {Gbk("甲"), Gbk("乙")}, {"1.2 GB", "700 MB"});
    window.Pump();
    ASSERT_EQ(list->ItemCount(), 2);
    EXPECT_EQ(list->ItemText(1, 1), Gbk("1、"));
    EXPECT_EQ(list->ItemText(2, 1), Gbk("2、"));
    EXPECT_EQ(list->ItemText(1, 2), Gbk("甲"));
    EXPECT_EQ(list->ItemText(2, 3), "700 MB");

    // The rows are drawn: the name column holds text pixels.
    auto inkInNameColumn = [&] {
        host.compositor().ComposeRect({0, 0, 600, 400}, toolkit::Redraw::kNow);
        const std::uint32_t paper = window.ShownPixel(400, 280);
        int ink = 0;
        for (int y = 40; y < 90; ++y)
            for (int x = 120; x < 200; ++x) ink += window.ShownPixel(x, y) != paper;
        return ink;
    };
    // More than 20 differing pixels counts as drawn text.
    EXPECT_GT(inkInNameColumn(), 20);

    // Filling with empty lists must clear both the rows and the drawn text.
    FillResultList(*list, {}, {});
    window.Pump();
    EXPECT_EQ(list->ItemCount(), 0);
    EXPECT_EQ(inkInNameColumn(), 0);
}

}  // namespace
}  // namespace vidmora
