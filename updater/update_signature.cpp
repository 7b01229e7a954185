/*
 * Checks an update archive against a detached libsodium signature. The signed text is a statement
 * built by UpdateStatement from the claimed version, the path part of the download address and the
 * archive's SHA-256 in lowercase hex, each on its own line. CheckArchiveSignature hashes the
 * archive through its descriptor, builds that statement and verifies it with a public key. The key
 * comes from the built-in hex text or from a key file whose owner and mode bits are checked.
 */
#include "updater/update_signature.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "base/unique_fd.h"
#include "text/hex.h"

namespace vidmora::updater {

namespace {

// Strips spaces, tabs and line ends from both ends, so a key file ending in a line break still
// parses; text that is all spaces becomes empty.
std::string_view Trimmed(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

// The archive's SHA-256 in lowercase hexadecimal, read through `fd` from
// its start; empty when it cannot be read.
std::string Sha256Hex(int fd) {
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    std::vector<unsigned char> buffer(64 * 1024);
    // pread from offset zero reads the whole file, whatever reads came before, without moving the
    // descriptor's offset.
    for (off_t offset = 0;;) {
        const ssize_t n = pread(fd, buffer.data(), buffer.size(), offset);
        if (n < 0) return {};
        if (n == 0) break;
        crypto_hash_sha256_update(&state, buffer.data(), static_cast<unsigned long long>(n));
        offset += n;
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    // Two digits for each byte, high half first: 0x3a gives "3a", so the 32-byte digest makes 64
    // characters.
    for (unsigned char byte : digest) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

}  // namespace

std::optional<PublicKey> PublicKeyFromHex(std::string_view hex) {
    hex = Trimmed(hex);
    PublicKey key{};
    const std::optional<std::string> bytes = HexDecode(hex);
    // The decoded bytes must number exactly the key's size; fewer or more give no key.
    if (!bytes || bytes->size() != key.size()) return std::nullopt;
    std::copy(bytes->begin(), bytes->end(), key.begin());
    return key;
}

std::optional<PublicKey> BuiltInUpdateKey() {
    // The build checks the key file's form; an empty text is no key.
    return PublicKeyFromHex(VIDMORA_UPDATE_PUBLIC_KEY_HEX);
}

std::optional<PublicKey> ReadUpdateKeyFile(const std::string& path, std::string& error) {
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info{};
    // A folder, device or other non-regular file counts as unreadable; after that, the owner must
    // be the effective user or root and the mode must have no group or other write bit, so 0644
    // passes and 0664 does not.
    if (!fd || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        error = path + " cannot be read";
        return std::nullopt;
    }
    // A key another user could have written would let that user sign.
    if ((info.st_uid != geteuid() && info.st_uid != 0) || (info.st_mode & 022) != 0) {
        error = path + " may be changed by another user";
        return std::nullopt;
    }
    char text[256];
    // A single read of at most 256 bytes, so a longer file is judged by its first 256 bytes alone;
    // an empty or unreadable file gives no key.
    const ssize_t n = read(fd.get(), text, sizeof text);
    std::optional<PublicKey> key =
        n > 0 ? PublicKeyFromHex(std::string_view(text, static_cast<std::size_t>(n))) : std::nullopt;
    if (!key) error = path + " does not hold a key of 64 hexadecimal digits";
    return key;
}

std::string AddressPath(std::string_view address) {
    const std::size_t scheme = address.find("://");
    if (scheme == std::string_view::npos) return std::string(address);
    const std::size_t path = address.find('/', scheme + 3);
    return path == std::string_view::npos ? "/" : std::string(address.substr(path));
}

std::string UpdateStatement(std::string_view version, std::string_view address, std::string_view sha256_hex) {
    std::string statement = "vidmora-update\nversion ";
    statement += version;
    statement += "\naddress ";
    statement += AddressPath(address);
    statement += "\nsha256 ";
    statement += sha256_hex;
    statement += "\n";
    return statement;
}

SignatureCheck CheckArchiveSignature(int archive_fd, const UpdateClaim& claim, std::string_view signature,
                                     const PublicKey& key) {
    // A signature of any length other than crypto_sign_BYTES is kMalformed before any hashing is
    // done.
    if (signature.size() != crypto_sign_BYTES) return SignatureCheck::kMalformed;
    // sodium_init may be called many times; only a negative result, which means it failed to
    // start, ends the check.
    if (sodium_init() < 0) return SignatureCheck::kBad;
    const std::string sha256 = Sha256Hex(archive_fd);
    if (sha256.empty()) return SignatureCheck::kUnreadable;
    // A line break inside a field would let one statement pass for another.
    if (claim.version.find('\n') != std::string::npos || claim.address.find('\n') != std::string::npos) {
        return SignatureCheck::kBad;
    }
    const std::string statement = UpdateStatement(claim.version, claim.address, sha256);
    const int result = crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                                   reinterpret_cast<const unsigned char*>(statement.data()),
                                                   statement.size(), key.data());
    return result == 0 ? SignatureCheck::kValid : SignatureCheck::kBad;
}

}  // namespace vidmora::updater
