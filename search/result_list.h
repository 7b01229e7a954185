// The result list view of the source panel: three columns (row number, name,
// size), rebuilt whole from the result lists after every page and after the
// home data.
//
// Thread contract: UI thread only.
#pragma once

#include <vector>

#include "text/text.h"

namespace vidmora::toolkit {
class ListView;
}

namespace vidmora {

// The size shown for a row the sizes list does not reach (the home data has
// no sizes; site two may list fewer sizes than items).
inline constexpr const char* kUnknownResultSize = "1024 MB";

struct ResultRow {
    Text number;  // "1、", "2、", …
    Text name;
    Text size;
};

// One row per name, in order.
std::vector<ResultRow> ResultListRows(const TextList& names, const TextList& sizes);

// Empties the list view, then lists one row per name and has the view
// recomposed once.
void FillResultList(toolkit::ListView& list, const TextList& names, const TextList& sizes);

}  // namespace vidmora
