/*
 * Loads the per-user link secret from a file, or creates that file when it is missing. Reading
 * refuses anything that is not a regular file owned by the effective user with no group or other
 * permission bits. It accepts either 32 raw bytes or 64 hex digits with trailing whitespace, and
 * wipes the read buffer afterwards. Making writes fresh random hex to a private temporary file,
 * syncs it and gives it the final name with link(). LoadOrMakeLinkSecret always ends by reading
 * the file, so a creator and a racing process return the same secret.
 */
#include "protocol/link_secret.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/unique_fd.h"
#include "base/xdg_dirs.h"

namespace vidmora::wire {
namespace {

constexpr std::size_t kHexSize = 2 * kLinkSecretSize;

std::string Reason(const std::filesystem::path& path, std::string_view what) {
    return "the link secret " + path.string() + " " + std::string(what);
}

// Exactly 32 bytes are taken as the raw secret before any trimming, so a raw secret ending in a
// newline byte stays whole. Otherwise trailing newlines, CRs and spaces are removed and exactly 64
// hex digits must remain: 64 digits plus "\n" is 65 bytes, trimmed to 64.
std::optional<LinkSecret> Decode(std::string_view bytes) {
    LinkSecret secret{};
    if (bytes.size() == kLinkSecretSize) {
        std::memcpy(secret.data(), bytes.data(), kLinkSecretSize);
        return secret;
    }
    while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r' || bytes.back() == ' '))
        bytes.remove_suffix(1);
    std::size_t decoded = 0;
    if (bytes.size() != kHexSize ||
        sodium_hex2bin(secret.data(), secret.size(), bytes.data(), bytes.size(), nullptr, &decoded, nullptr) != 0 ||
        decoded != kLinkSecretSize)
        return std::nullopt;
    return secret;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Writes a new secret to a private temporary file beside `path` and links it
// to `path`; false when another process was first (or the folder is not
// writable), which the caller tells apart by reading.
bool MakeSecretFile(const std::filesystem::path& path, std::string* error) {
    if (sodium_init() < 0) {
        *error = "libsodium cannot start";
        return false;
    }
    LinkSecret secret{};
    randombytes_buf(secret.data(), secret.size());
    char hex[kHexSize + 1];
    sodium_bin2hex(hex, sizeof hex, secret.data(), secret.size());
    sodium_memzero(secret.data(), secret.size());
    // The temporary file sits in the same folder as path, so link() can give it the final name on
    // the same filesystem.
    std::string temporary = (path.parent_path() / ".link-secret.XXXXXX").string();
    UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));  // O_CREAT|O_EXCL, mode 0600
    if (!fd) {
        *error = Reason(path, std::string("cannot be made: ") + std::strerror(errno));
        return false;
    }
    // The digits are flushed with fsync before the file gets its final name.
    const bool written = WriteAll(fd.get(), std::string_view(hex, kHexSize)) && WriteAll(fd.get(), "\n") &&
                         ::fsync(fd.get()) == 0;
    sodium_memzero(hex, sizeof hex);
    // link() never replaces: of two processes making the file at once, the
    // second finds the first one's secret.
    const bool linked = written && ::link(temporary.c_str(), path.c_str()) == 0;
    // errno is saved before unlink can change it; when writing failed, it holds the write or fsync
    // error.
    const int link_error = errno;
    ::unlink(temporary.c_str());
    // EEXIST means another process linked first. That counts as success, and the caller then reads
    // that process's secret.
    if (!linked && link_error != EEXIST) {
        *error = Reason(path, std::string("cannot be made: ") + std::strerror(link_error));
        return false;
    }
    return true;
}

}  // namespace

std::filesystem::path DefaultLinkSecretPath() {
    std::filesystem::path folder = xdg::VidmoraDir(xdg::Kind::kConfig);
    return folder.empty() ? folder : folder / "link-secret";
}

LinkSecretResult ReadLinkSecret(const std::filesystem::path& path) {
    // O_NOFOLLOW refuses a symbolic link as the last component. O_NONBLOCK keeps the open of a
    // FIFO from hanging, and fstat then rejects the FIFO as not a regular file.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd) return {std::nullopt, Reason(path, std::string("cannot be read: ") + std::strerror(errno))};
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return {std::nullopt, Reason(path, "is not a regular file")};
    if (st.st_uid != ::geteuid()) return {std::nullopt, Reason(path, "belongs to another user")};
    if ((st.st_mode & 077) != 0)
        return {std::nullopt, Reason(path, "may be read or written by others (it must have mode 0600)")};
    // Room for 64 digits and a little trailing whitespace. A file that fills all 72 bytes is
    // refused without being decoded.
    char bytes[kHexSize + 8];
    std::size_t size = 0;
    for (;;) {
        ssize_t n = ::read(fd.get(), bytes + size, sizeof bytes - size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        size += static_cast<std::size_t>(n);
        if (size == sizeof bytes) break;
    }
    std::optional<LinkSecret> secret = size < sizeof bytes ? Decode(std::string_view(bytes, size)) : std::nullopt;
    sodium_memzero(bytes, sizeof bytes);
    if (!secret) return {std::nullopt, Reason(path, "does not hold 64 hexadecimal digits")};
    return {secret, {}};
}

LinkSecretResult LoadOrMakeLinkSecret(const std::filesystem::path& path) {
    if (path.empty()) return {std::nullopt, "no folder for the link secret ($XDG_CONFIG_HOME and $HOME are unset)"};
    struct stat st {};
    // lstat makes a symbolic link count as present, so ReadLinkSecret deals with it and refuses
    // it. Only a missing path makes a new file; other lstat errors also go on to the read, which
    // reports them.
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
        if (!xdg::MakeFolder(path.parent_path(), 0700))
            return {std::nullopt, Reason(path, "has no folder: " + path.parent_path().string())};
        std::string error;
        if (!MakeSecretFile(path, &error)) return {std::nullopt, error};
    }
    // The file is read back even right after it was made, so two processes racing to make it both
    // return whichever secret was linked.
    return ReadLinkSecret(path);
}

}  // namespace vidmora::wire
