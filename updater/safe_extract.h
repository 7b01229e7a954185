// Unpacking the update archive. An update holds one thing: the executable
// `Vidmora` at the top level. The whole archive is looked over before a byte
// is written, and refused when any entry is something else: a path with
// "..", an absolute path, a folder, a link or any other name. So an archive
// can never write outside the folder it is unpacked into, nor anything there
// but the executable.
//
// Stateless; any thread.
#pragma once

#include <string>
#include <string_view>

namespace vidmora::updater {

enum class ExtractResult {
    kExtracted,
    kUnreadable,      // not a zip archive, or it could not be read
    kUnexpectedEntry, // an entry other than the executable: nothing written
    kNoExecutable,    // the archive does not hold the executable
    kWriteFailed,     // the folder could not take the file
};

// The message for a log or a test.
std::string_view ExtractResultName(ExtractResult result);

// Looks over the archive read through `archive_fd` (with pread; its offset
// is left alone): kExtracted when it holds the executable and nothing else.
ExtractResult CheckUpdateArchive(int archive_fd);

// Writes the archive's `Vidmora` to `folder`/Vidmora (mode 0755), replacing
// a file of that name: it is written beside it under a new name and renamed
// over it, so a file in place is replaced whole or not at all.
ExtractResult ExtractUpdateExecutable(int archive_fd, const std::string& folder);
// The same for the archive at a path (opened once, without following a
// link).
ExtractResult ExtractUpdateExecutable(const std::string& archive_path, const std::string& folder);

}  // namespace vidmora::updater
