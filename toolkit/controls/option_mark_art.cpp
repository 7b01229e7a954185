#include "toolkit/controls/option_mark_art.h"

// The assembler copies the rendered strip into read-only data; the build
// passes its path and recompiles this file when the picture changes.
__asm__(".pushsection .rodata.vidmora_art,\"a\",@progbits\n"
        ".balign 16\n"
        ".globl vidmora_option_marks_begin\n"
        ".hidden vidmora_option_marks_begin\n"
        "vidmora_option_marks_begin:\n"
        ".incbin \"" VIDMORA_OPTION_MARKS_DATA "\"\n"
        ".globl vidmora_option_marks_end\n"
        ".hidden vidmora_option_marks_end\n"
        "vidmora_option_marks_end:\n"
        ".popsection\n");

extern "C" const std::uint8_t vidmora_option_marks_begin[];
extern "C" const std::uint8_t vidmora_option_marks_end[];

namespace vidmora::toolkit {

std::span<const std::uint8_t> StoredOptionMarks() { return {vidmora_option_marks_begin, vidmora_option_marks_end}; }

const ImagePtr& OptionMarks() {
    static const ImagePtr marks = LoadImageFromMemory(StoredOptionMarks(), PngSignature::Add);
    return marks;
}

}  // namespace vidmora::toolkit
