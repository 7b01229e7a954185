// The update's signature: a detached Ed25519 signature, checked with
// libsodium, over a short statement that names the version the home data
// announces, the archive's address and the archive's SHA-256:
//
//   vidmora-update
//   version 4.7
//   address /update/Vidmora.zip
//   sha256 <64 lowercase hexadecimal digits>
//
// (each line ends with "\n"). So a server cannot announce an old archive as
// a newer version, nor one signed archive under another's address. The
// address is its path (from the first "/" after the host on): the same
// library may be served under any host name.
//
// Which key is trusted: a build names a release key with the CMake variable
// VIDMORA_UPDATE_PUBLIC_KEY; a build that names none trusts no key, and its
// updates are off. `vidmora --update-key FILE` trusts the key in FILE for
// one run (the tests and the demo pass the TEST key that way).
//
// Stateless; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vidmora::updater {

using PublicKey = std::array<std::uint8_t, 32>;

// The key written as 64 hexadecimal digits (white space around them is
// ignored); nothing for any other text.
std::optional<PublicKey> PublicKeyFromHex(std::string_view hex);

// The key the build names; nothing for a build that names none.
std::optional<PublicKey> BuiltInUpdateKey();

// The key in a key file (64 hexadecimal digits, as scripts/sign-update
// writes it). Nothing, with `error` set, when the file cannot be read, holds
// no key, or may be written by another user (group or others, or another
// owner than this user or root).
std::optional<PublicKey> ReadUpdateKeyFile(const std::string& path, std::string& error);

// The address's path: "http://h:1/a/b.zip" gives "/a/b.zip"; an address
// without a scheme is taken whole.
std::string AddressPath(std::string_view address);

// The statement signed for an archive.
std::string UpdateStatement(std::string_view version, std::string_view address, std::string_view sha256_hex);

enum class SignatureCheck {
    kValid,
    kUnreadable,    // the archive could not be read
    kMalformed,     // the signature is not 64 bytes
    kBad,           // the signature does not match the statement and the key
};

// What the signature must cover.
struct UpdateClaim {
    std::string version;
    std::string address;  // as announced; only its path is signed
};

// Checks `signature` (64 raw bytes) over the statement for the archive read
// whole through `archive_fd` (from its start, with pread: the descriptor's
// offset is left alone).
SignatureCheck CheckArchiveSignature(int archive_fd, const UpdateClaim& claim, std::string_view signature,
                                     const PublicKey& key);

}  // namespace vidmora::updater
