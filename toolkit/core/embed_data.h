// Building a rendered picture into the program: the assembler copies the file
// into read-only data between two symbols, so no picture travels as a C++
// array. The build passes the file's path as a definition and compiles the
// using file again when the picture changes (vidmora_embed_art in
// cmake/VidmoraArt.cmake).
#pragma once

#include <cstdint>
#include <span>

// Defines name_begin and name_end around the bytes of the file at `path`;
// VIDMORA_EMBEDDED(name) gives them as a span. Used at namespace scope.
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

#define VIDMORA_EMBEDDED(name) std::span<const std::uint8_t>(name##_begin, name##_end)
