// The eD2k hash of a file: MD4 of the file when it is smaller than one
// 9 728 000-byte chunk, otherwise MD4 of the concatenated MD4s of its chunks
// (with the MD4 of an empty chunk appended when the size is an exact multiple
// of the chunk size, as the original clients do). ed2k links name files by it.
// Stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vidmora::server {

inline constexpr std::uint64_t kEd2kChunkSize = 9'728'000;

// MD4 digest (16 raw bytes) of the bytes.
std::string Md4(std::string_view bytes);

// The eD2k hash as 32 upper-case hexadecimal digits, or nothing when the
// file cannot be read.
std::optional<std::string> Ed2kHashOfFile(const std::filesystem::path& path);

}  // namespace vidmora::server
