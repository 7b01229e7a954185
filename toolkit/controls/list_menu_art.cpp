/*
 * Decodes two embedded PNG pictures on demand. Each accessor keeps a function-local static
 * ImagePtr, so decoding happens on the first call, and every later call returns that same object,
 * even when it is null.
 */
#include "toolkit/controls/list_menu_art.h"

#include "toolkit/core/embed_data.h"

VIDMORA_EMBED(vidmora_check_boxes, VIDMORA_CHECK_BOXES_DATA)
VIDMORA_EMBED(vidmora_menu_check, VIDMORA_MENU_CHECK_DATA)

namespace vidmora::toolkit {

const ImagePtr& CheckBoxStrip() {
    static const ImagePtr strip = LoadImageFromMemory(VIDMORA_EMBEDDED(vidmora_check_boxes), PngSignature::Add);
    return strip;
}

const ImagePtr& MenuCheckMark() {
    static const ImagePtr mark = LoadImageFromMemory(VIDMORA_EMBEDDED(vidmora_menu_check), PngSignature::Add);
    return mark;
}

}  // namespace vidmora::toolkit
