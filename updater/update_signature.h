// The update archive's detached Ed25519 signature, checked with libsodium
// against the public key built into the client (chosen at build time, see
// the README's section on publishing an update).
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

// The key this client trusts for its updates.
const PublicKey& BuiltInUpdateKey();

enum class SignatureCheck {
    kValid,
    kUnreadable,    // the archive could not be read
    kMalformed,     // the signature is not 64 bytes
    kBad,           // the signature does not match the archive and the key
};

// Checks `signature` (64 raw bytes) over the whole file at `archive_path`.
SignatureCheck CheckArchiveSignature(const std::string& archive_path, std::string_view signature,
                                     const PublicKey& key = BuiltInUpdateKey());

}  // namespace vidmora::updater
