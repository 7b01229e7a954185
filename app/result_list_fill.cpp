/*
 * Fills the source view's list view from the result lists: for each row n from 1 to the name
 * count, it adds a numbered first cell, the name in column 2 and the size in column 3.
 */
#include "app/result_list_fill.h"

#include <string>

#include "text/encoding.h"

namespace vidmora::app {

Text ResultRowNumber(int row) { return std::to_string(row) + Gbk("、"); }

Text ResultRowSize(const ResultListState& results, int row) {
    if (row >= 1 && static_cast<std::size_t>(row) <= results.resultSizes.Count())
        return results.resultSizes.Item(static_cast<std::size_t>(row));
    // Rows beyond the sizes list, as in the home data, show this fixed size.
    return "1024 MB";
}

void FillResultList(toolkit::ListView& list, const ResultListState& results) {
    list.DeleteAllItems();
    const int rows = static_cast<int>(results.resultNames.Count());
    for (int row = 1; row <= rows; ++row) {
        int item = list.InsertItem(ResultRowNumber(row));
        list.SetItemText(item, 2, results.resultNames.Item(static_cast<std::size_t>(row)), false);
        // A cell set on a visible row draws that row.
        list.SetItemText(item, 3, ResultRowSize(results, row));
    }
}

}  // namespace vidmora::app
