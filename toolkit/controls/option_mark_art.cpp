/*
 * Gives the option marks' embedded bytes as a span, and decodes them into one shared image the
 * first time it is asked for.
 */
#include "toolkit/controls/option_mark_art.h"

#include "toolkit/core/embed_data.h"

VIDMORA_EMBED(vidmora_option_marks, VIDMORA_OPTION_MARKS_DATA)

namespace vidmora::toolkit {

std::span<const std::uint8_t> StoredOptionMarks() { return VIDMORA_EMBEDDED(vidmora_option_marks); }

const ImagePtr& OptionMarks() {
    static const ImagePtr marks = LoadImageFromMemory(StoredOptionMarks(), PngSignature::Add);
    return marks;
}

}  // namespace vidmora::toolkit
