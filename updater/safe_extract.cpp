/*
 * Reads a zip archive through minizip from a descriptor the caller owns, checks that it holds only
 * the one executable entry, and writes that entry into a folder. A DescriptorStream holds the
 * descriptor and a read position, and OpenArchive gives minizip callbacks that read it with pread.
 * Because of this, the descriptor's own offset never moves, and the same descriptor can be checked
 * and then extracted. ExtractUpdateExecutable runs the full entry check first. It then finds the
 * executable entry again and streams it into a temporary file, which is renamed into place only
 * after every byte and the entry's checksum pass.
 */
#include "updater/safe_extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "base/unique_fd.h"
#include "updater/replacement_script.h"

namespace vidmora::updater {

namespace {

// Lets UnzipFile call unzClose when it goes out of scope; a null handle from a failed open never
// reaches it, because unique_ptr skips its deleter for null.
struct UnzipCloser {
    void operator()(void* file) const { unzClose(file); }
};
using UnzipFile = std::unique_ptr<void, UnzipCloser>;

// minizip reads the archive through these: positioned reads on the caller's
// descriptor, with the position kept here.
struct DescriptorStream {
    int fd = -1;
    std::uint64_t position = 0;
    // Set by ReadStream when pread fails and reported through StreamError, because a read that
    // returns 0 on its own looks like the end of the file.
    bool failed = false;
};

// The opaque pointer, the DescriptorStream, becomes the stream handle that minizip passes to every
// other callback; the name and mode are ignored.
voidpf OpenStream(voidpf opaque, const void*, int) { return opaque; }

uLong ReadStream(voidpf, voidpf stream, void* buffer, uLong size) {
    auto* s = static_cast<DescriptorStream*>(stream);
    // Reads at the position kept in the stream, so the descriptor's own offset is never used or
    // moved.
    const ssize_t n = pread(s->fd, buffer, size, static_cast<off_t>(s->position));
    if (n < 0) {
        s->failed = true;
        return 0;
    }
    s->position += static_cast<std::uint64_t>(n);
    return static_cast<uLong>(n);
}

// The archive is only read, so every write reports zero bytes.
uLong WriteStream(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T TellStream(voidpf, voidpf stream) { return static_cast<DescriptorStream*>(stream)->position; }

// Returns 0 on success and -1 otherwise: with the position at 100, SEEK_CUR and offset 20 give
// 120; SEEK_END adds the offset to the size from fstat; any other origin is refused.
long SeekStream(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* s = static_cast<DescriptorStream*>(stream);
    std::int64_t base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR) {
        base = static_cast<std::int64_t>(s->position);
    } else if (origin == ZLIB_FILEFUNC_SEEK_END) {
        struct stat info{};
        if (fstat(s->fd, &info) != 0) return -1;
        base = info.st_size;
    } else if (origin != ZLIB_FILEFUNC_SEEK_SET) {
        return -1;
    }
    const std::int64_t target = base + static_cast<std::int64_t>(offset);
    if (target < 0) return -1;
    s->position = static_cast<std::uint64_t>(target);
    return 0;
}

// The descriptor belongs to the caller, so closing the archive leaves it open.
int CloseStream(voidpf, voidpf) { return 0; }

int StreamError(voidpf, voidpf stream) { return static_cast<DescriptorStream*>(stream)->failed ? 1 : 0; }

// The archive behind `stream`, open for reading through minizip.
UnzipFile OpenArchive(DescriptorStream& stream) {
    zlib_filefunc64_def functions{};
    functions.zopen64_file = OpenStream;
    functions.zread_file = ReadStream;
    functions.zwrite_file = WriteStream;
    functions.ztell64_file = TellStream;
    functions.zseek64_file = SeekStream;
    functions.zclose_file = CloseStream;
    functions.zerror_file = StreamError;
    functions.opaque = &stream;
    return UnzipFile(unzOpen2_64("update archive", &functions));
}

// The made-by system whose external attributes carry a Unix mode in their
// upper half (Info-ZIP on Unix writes 3).
constexpr unsigned kMadeByUnix = 3;

// The upper byte of the made-by version names the system, and only a Unix entry's mode is read:
// external attributes 0x81ED0000 give mode 0100755, a regular file, which passes; 0xA1FF0000 give
// 0120777, a link, which is refused.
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
    // Every entry is visited before anything is written, so a bad entry anywhere refuses the whole
    // archive; through found, a second entry with the executable's name is refused too.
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
    // mkstemp replaces the six X's to make a new name beside the target and creates that file
    // exclusively, so the rename below stays inside one folder.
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
        // write may take fewer bytes than asked; the loop goes on from where it stopped, and a
        // zero or failed write ends the entry as kWriteFailed.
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
    // On any failure the temporary file is removed and the target is left as it was.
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
    // Reached only for a value outside the enum's named ones.
    return "unknown";
}

ExtractResult CheckUpdateArchive(int archive_fd) {
    // stream is declared before zip, so it is still alive when zip's unzClose runs the callbacks.
    DescriptorStream stream{archive_fd};
    UnzipFile zip = OpenArchive(stream);
    if (!zip) return ExtractResult::kUnreadable;
    return CheckEntries(zip.get());
}

ExtractResult ExtractUpdateExecutable(const std::string& archive_path, const std::string& folder) {
    // O_NOFOLLOW makes the open fail when the path's last part is a link, and that failure comes
    // back as kUnreadable.
    UniqueFd fd(open(archive_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return ExtractResult::kUnreadable;
    return ExtractUpdateExecutable(fd.get(), folder);
}

ExtractResult ExtractUpdateExecutable(int archive_fd, const std::string& folder) {
    DescriptorStream stream{archive_fd};
    UnzipFile zip = OpenArchive(stream);
    if (!zip) return ExtractResult::kUnreadable;
    const ExtractResult checked = CheckEntries(zip.get());
    if (checked != ExtractResult::kExtracted) return checked;
    // CheckEntries walked to the end of the list, so the entry is found again by name; the 1 asks
    // for the same exact, case-sensitive match that CheckEntries made.
    if (unzLocateFile(zip.get(), std::string(kUnpackedExecutableName).c_str(), 1) != UNZ_OK) {
        return ExtractResult::kUnreadable;
    }
    return WriteCurrentEntry(zip.get(), folder);
}

}  // namespace vidmora::updater
