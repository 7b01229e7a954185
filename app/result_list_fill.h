// The result list of the source view: one row per result name, numbered
// "1、", "2、"…, with the name and the size (the search's size for the row,
// or "1024 MB" where the row has none, as the recommended videos of the
// home data do). The home screen and the search both fill it this way.
//
// Thread contract: UI thread only.
#pragma once

#include "app/app_state.h"
#include "toolkit/controls/list_view.h"

namespace vidmora::app {

// The text of row `row` (1-based) of each column: number, name, size.
Text ResultRowNumber(int row);
Text ResultRowSize(const ResultListState& results, int row);

// Empties the list and adds a row per entry of resultNames.
void FillResultList(toolkit::ListView& list, const ResultListState& results);

}  // namespace vidmora::app
