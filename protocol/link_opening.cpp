#include "protocol/link_opening.h"

#include <sodium.h>

#include <cstdlib>

namespace vidmora::wire {
namespace {

template <std::size_t N>
std::string Hex(const std::array<unsigned char, N>& bytes) {
    char hex[2 * N + 1];
    sodium_bin2hex(hex, sizeof hex, bytes.data(), bytes.size());
    return std::string(hex, 2 * N);
}

template <std::size_t N>
std::optional<std::array<unsigned char, N>> FromHex(std::string_view hex) {
    std::array<unsigned char, N> bytes{};
    std::size_t decoded = 0;
    if (hex.size() != 2 * N ||
        sodium_hex2bin(bytes.data(), bytes.size(), hex.data(), hex.size(), nullptr, &decoded, nullptr) != 0 ||
        decoded != N)
        return std::nullopt;
    return bytes;
}

void StartSodium() {
    // Only fails when the system has no source of randomness at all.
    if (sodium_init() < 0) std::abort();
}

Proof Prove(std::string_view side, const LinkSecret& secret, const Nonce& serverNonce, const Nonce& clientNonce) {
    static_assert(crypto_auth_BYTES == kProofSize && crypto_auth_KEYBYTES == kLinkSecretSize);
    std::string message(side);
    message.append(reinterpret_cast<const char*>(serverNonce.data()), serverNonce.size());
    message.append(reinterpret_cast<const char*>(clientNonce.data()), clientNonce.size());
    Proof proof{};
    crypto_auth(proof.data(), reinterpret_cast<const unsigned char*>(message.data()), message.size(), secret.data());
    return proof;
}

}  // namespace

Nonce RandomNonce() {
    StartSodium();
    Nonce nonce{};
    randombytes_buf(nonce.data(), nonce.size());
    return nonce;
}

Proof ClientProof(const LinkSecret& secret, const Nonce& serverNonce, const Nonce& clientNonce) {
    return Prove("client", secret, serverNonce, clientNonce);
}

Proof ServerProof(const LinkSecret& secret, const Nonce& serverNonce, const Nonce& clientNonce) {
    return Prove("server", secret, serverNonce, clientNonce);
}

bool SameProof(const Proof& a, const Proof& b) { return crypto_verify_32(a.data(), b.data()) == 0; }

std::string ServerNonceMessage(const Nonce& serverNonce) { return std::string(kServerNoncePrefix) + Hex(serverNonce); }

std::optional<Nonce> ReadServerNonceMessage(std::string_view message) {
    if (!message.starts_with(kServerNoncePrefix)) return std::nullopt;
    return FromHex<kNonceSize>(message.substr(kServerNoncePrefix.size()));
}

std::string ClientOpeningMessage(const LinkSecret& secret, const Nonce& serverNonce, const Nonce& clientNonce) {
    return std::string(kClientOpeningPrefix) + Hex(clientNonce) + Hex(ClientProof(secret, serverNonce, clientNonce));
}

std::optional<ClientOpening> ReadClientOpening(std::string_view message) {
    if (message.size() != kClientOpeningSize || !message.starts_with(kClientOpeningPrefix)) return std::nullopt;
    message.remove_prefix(kClientOpeningPrefix.size());
    std::optional<Nonce> nonce = FromHex<kNonceSize>(message.substr(0, 2 * kNonceSize));
    std::optional<Proof> proof = FromHex<kProofSize>(message.substr(2 * kNonceSize));
    if (!nonce || !proof) return std::nullopt;
    return ClientOpening{*nonce, *proof};
}

std::string ServerProofMessage(const Proof& proof) { return std::string(kServerProofPrefix) + Hex(proof); }

std::optional<Proof> ReadServerProofMessage(std::string_view message) {
    if (!message.starts_with(kServerProofPrefix)) return std::nullopt;
    return FromHex<kProofSize>(message.substr(kServerProofPrefix.size()));
}

}  // namespace vidmora::wire
