// Play answers and subfile lists from the server: a play answer becomes a
// quality choice and a play session; a subfile list fills the subfile list
// view and asks at once for its first file.
//
// Thread contract: every function here runs on the UI thread (the server
// link's arrivals are delivered there).
#pragma once

#include <string_view>

#include "source/source_context.h"
#include "text/text.h"

namespace vidmora {

// Splits on every "|" that is not the second byte of a GBK double-byte
// character; an empty piece at the very end is dropped.
TextList SplitPlayAnswer(std::string_view text);

// The quality to play for an answer of `count` addresses: the preferred one
// if the answer offers it, otherwise standard definition (1).
int ChooseQuality(std::size_t count, int preferredQuality);

void HandlePlayAnswer(SourceContext& ctx, const Text& text);
void HandleSubfileListCompact(SourceContext& ctx, const Text& text);
void HandleSubfileListSpaced(SourceContext& ctx, const Text& text);
void FillSubfileList(SourceContext& ctx);
void OnSubfileListDoubleClicked(SourceContext& ctx);

// The row of the video file after `row` in a subfile list (names and gcids
// of the same answer), skipping the files that are no video (subtitles,
// pictures, texts) and the rows without a gcid; 0 when none follows. Row 0
// (nothing chosen) stands for the first row, which plays first.
int NextVideoRow(const TextList& names, const TextList& gcids, int row);

}  // namespace vidmora
