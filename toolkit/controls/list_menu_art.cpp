#include "toolkit/controls/list_menu_art.h"

#include <cstdint>
#include <span>

// The assembler copies the rendered pictures into read-only data; the build
// passes their paths and recompiles this file when they change.
#define VIDMORA_EMBED(name, path)                                   \
    __asm__(".pushsection .rodata.vidmora_art,\"a\",@progbits\n"    \
            ".balign 16\n"                                          \
            ".globl " #name "_begin\n"                              \
            ".hidden " #name "_begin\n" #name "_begin:\n"           \
            ".incbin \"" path "\"\n"                                \
            ".globl " #name "_end\n"                                \
            ".hidden " #name "_end\n" #name "_end:\n"               \
            ".popsection\n");                                       \
    extern "C" const std::uint8_t name##_begin[];                   \
    extern "C" const std::uint8_t name##_end[];

VIDMORA_EMBED(vidmora_check_boxes, VIDMORA_CHECK_BOXES_DATA)
VIDMORA_EMBED(vidmora_menu_check, VIDMORA_MENU_CHECK_DATA)

namespace vidmora::toolkit {

const ImagePtr& CheckBoxStrip() {
    static const ImagePtr strip = LoadImageFromMemory(
        std::span<const std::uint8_t>(vidmora_check_boxes_begin, vidmora_check_boxes_end), PngSignature::Add);
    return strip;
}

const ImagePtr& MenuCheckMark() {
    static const ImagePtr mark = LoadImageFromMemory(
        std::span<const std::uint8_t>(vidmora_menu_check_begin, vidmora_menu_check_end), PngSignature::Add);
    return mark;
}

}  // namespace vidmora::toolkit
