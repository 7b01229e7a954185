#include "search/result_list.h"

#include <string>

#include "text/encoding.h"
#include "toolkit/controls/list_view.h"

namespace vidmora {

std::vector<ResultRow> ResultListRows(const TextList& names, const TextList& sizes) {
    static const Text kNumberMark = Gbk("、");
    std::vector<ResultRow> rows;
    rows.reserve(names.Count());
    for (std::size_t i = 1; i <= names.Count(); ++i)
        rows.push_back({std::to_string(i) + kNumberMark, names.Item(i),
                        sizes.Count() >= i ? sizes.Item(i) : Text(kUnknownResultSize)});
    return rows;
}

void FillResultList(toolkit::ListView& list, const TextList& names, const TextList& sizes) {
    list.DeleteAllItems();
    int position = 0;
    for (ResultRow& row : ResultListRows(names, sizes)) {
        const int item = list.InsertItem({.position = ++position});
        // The rows are drawn once at the end, not once per cell.
        list.SetItemText(item, 1, row.number, false);
        list.SetItemText(item, 2, row.name, false);
        list.SetItemText(item, 3, row.size, false);
    }
    // Emptying the view scrolled it to its top; placing it there again draws
    // the rows that are in view, and the view is recomposed.
    list.SetScrollY(0);
    list.Invalidate();
}

}  // namespace vidmora
