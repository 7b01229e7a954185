#include "updater/safe_extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "base/unique_fd.h"
#include "updater/replacement_script.h"

namespace vidmora::updater {

namespace {

struct UnzipCloser {
    void operator()(void* file) const { unzClose(file); }
};
using UnzipFile = std::unique_ptr<void, UnzipCloser>;

// The made-by system whose external attributes carry a Unix mode in their
// upper half (Info-ZIP on Unix writes 3).
constexpr unsigned kMadeByUnix = 3;

bool IsLinkOrSpecial(const unz_file_info64& info) {
    if ((info.version >> 8) != kMadeByUnix) return false;
    const unsigned mode = static_cast<unsigned>(info.external_fa >> 16);
    // A mode of zero says nothing; any set type other than a regular file
    // (a link, a folder, a device) is refused.
    return mode != 0 && !S_ISREG(mode);
}

// Looks over every entry; only one regular file named exactly like the
// executable passes.
ExtractResult CheckEntries(unzFile zip) {
    bool found = false;
    for (int status = unzGoToFirstFile(zip); status != UNZ_END_OF_LIST_OF_FILE; status = unzGoToNextFile(zip)) {
        if (status != UNZ_OK) return ExtractResult::kUnreadable;
        unz_file_info64 info{};
        char name[1024];
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
            return ExtractResult::kUnreadable;
        }
        // A name that filled the buffer may have been cut; so is the test.
        if (info.size_filename >= sizeof name) return ExtractResult::kUnexpectedEntry;
        if (std::string_view(name, info.size_filename) != kUnpackedExecutableName || IsLinkOrSpecial(info) ||
            found) {
            return ExtractResult::kUnexpectedEntry;
        }
        found = true;
    }
    return found ? ExtractResult::kExtracted : ExtractResult::kNoExecutable;
}

ExtractResult WriteCurrentEntry(unzFile zip, const std::string& folder) {
    const std::string target = folder + "/" + std::string(kUnpackedExecutableName);
    std::string temporary = target + ".partXXXXXX";
    UniqueFd out(mkstemp(temporary.data()));
    if (!out) return ExtractResult::kWriteFailed;
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
        unlink(temporary.c_str());
        return ExtractResult::kUnreadable;
    }
    std::vector<char> buffer(64 * 1024);
    ExtractResult result = ExtractResult::kExtracted;
    for (;;) {
        const int got = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (got < 0) {
            result = ExtractResult::kUnreadable;
            break;
        }
        if (got == 0) break;
        for (int written = 0; written < got;) {
            const ssize_t n = write(out.get(), buffer.data() + written, static_cast<size_t>(got - written));
            if (n <= 0) {
                result = ExtractResult::kWriteFailed;
                break;
            }
            written += static_cast<int>(n);
        }
        if (result != ExtractResult::kExtracted) break;
    }
    // A mismatched checksum shows up here, at the close of the entry.
    if (unzCloseCurrentFile(zip) != UNZ_OK && result == ExtractResult::kExtracted) result = ExtractResult::kUnreadable;
    if (result == ExtractResult::kExtracted &&
        (fchmod(out.get(), 0755) != 0 || close(out.release()) != 0 || rename(temporary.c_str(), target.c_str()) != 0)) {
        result = ExtractResult::kWriteFailed;
    }
    if (result != ExtractResult::kExtracted) unlink(temporary.c_str());
    return result;
}

}  // namespace

std::string_view ExtractResultName(ExtractResult result) {
    switch (result) {
        case ExtractResult::kExtracted: return "extracted";
        case ExtractResult::kUnreadable: return "the archive cannot be read";
        case ExtractResult::kUnexpectedEntry: return "the archive holds an entry other than the executable";
        case ExtractResult::kNoExecutable: return "the archive holds no executable";
        case ExtractResult::kWriteFailed: return "the executable could not be written";
    }
    return "unknown";
}

ExtractResult ExtractUpdateExecutable(const std::string& archive_path, const std::string& folder) {
    UnzipFile zip(unzOpen64(archive_path.c_str()));
    if (!zip) return ExtractResult::kUnreadable;
    const ExtractResult checked = CheckEntries(zip.get());
    if (checked != ExtractResult::kExtracted) return checked;
    if (unzLocateFile(zip.get(), std::string(kUnpackedExecutableName).c_str(), 1) != UNZ_OK) {
        return ExtractResult::kUnreadable;
    }
    return WriteCurrentEntry(zip.get(), folder);
}

}  // namespace vidmora::updater
