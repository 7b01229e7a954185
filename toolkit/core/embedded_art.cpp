#include "toolkit/core/embedded_art.h"

// The assembler copies the rendered file into read-only data; the build
// passes its path and recompiles this file when the picture changes.
__asm__(".pushsection .rodata.vidmora_art,\"a\",@progbits\n"
        ".balign 16\n"
        ".globl vidmora_frame_strip_begin\n"
        ".hidden vidmora_frame_strip_begin\n"
        "vidmora_frame_strip_begin:\n"
        ".incbin \"" VIDMORA_FRAME_STRIP_DATA "\"\n"
        ".globl vidmora_frame_strip_end\n"
        ".hidden vidmora_frame_strip_end\n"
        "vidmora_frame_strip_end:\n"
        ".popsection\n");

extern "C" const std::uint8_t vidmora_frame_strip_begin[];
extern "C" const std::uint8_t vidmora_frame_strip_end[];

namespace vidmora::toolkit {

std::span<const std::uint8_t> EmbeddedFrameButtonStrip() {
    return {vidmora_frame_strip_begin, vidmora_frame_strip_end};
}

}  // namespace vidmora::toolkit
