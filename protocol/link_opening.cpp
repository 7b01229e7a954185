/*
 * Runs the mutual proof that opens the server link. Nonces and HMAC proofs are written as
 * lowercase hex after fixed prefixes, and the readers reject anything of the wrong length or with
 * a non-hex digit. ReadOpeningMessage and WriteOpeningMessage move bytes on a socket of either
 * mode, bounded by one steady-clock deadline. OpenLinkAsClient drives the client side in a fixed
 * order: read the server's nonce, send its own nonce with a proof, read the server's proof, and
 * compare it in constant time. The only shared state is libsodium's one-time initialisation.
 */
#include "protocol/link_opening.h"

#include <poll.h>
#include <sodium.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <cstdlib>

namespace vidmora::wire {
namespace {

// sodium_bin2hex needs room for 2N digits plus a terminating NUL; the string keeps only the 2N
// digits.
template <std::size_t N>
std::string Hex(const std::array<unsigned char, N>& bytes) {
    char hex[2 * N + 1];
    sodium_bin2hex(hex, sizeof hex, bytes.data(), bytes.size());
    return std::string(hex, 2 * N);
}

// Accepts exactly 2N hex digits: no characters are ignored and decoded must equal N, so a short or
// padded field gives nullopt.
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

// sodium_init may be called again and again; later calls return at once, so each RandomNonce can
// call it.
void StartSodium() {
    // Only fails when the system has no source of randomness at all.
    if (sodium_init() < 0) std::abort();
}

// The authenticated message is side, then Ns, then Nc, which is 6 + 32 + 32 = 70 bytes for
// "client". The side label keeps a client's proof from passing as the server's proof for the same
// nonces.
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

// crypto_verify_32 compares the 32 bytes in time that does not depend on where they differ, and
// returns 0 when they are equal.
bool SameProof(const Proof& a, const Proof& b) { return crypto_verify_32(a.data(), b.data()) == 0; }

std::string ServerNonceMessage(const Nonce& serverNonce) { return std::string(kServerNoncePrefix) + Hex(serverNonce); }

std::optional<Nonce> ReadServerNonceMessage(std::string_view message) {
    if (!message.starts_with(kServerNoncePrefix)) return std::nullopt;
    return FromHex<kNonceSize>(message.substr(kServerNoncePrefix.size()));
}

std::string ClientOpeningMessage(const LinkSecret& secret, const Nonce& serverNonce, const Nonce& clientNonce) {
    return std::string(kClientOpeningPrefix) + Hex(clientNonce) + Hex(ClientProof(secret, serverNonce, clientNonce));
}

// The total length is 7 + 64 + 64 = 135 bytes; checking it first makes the two hex fields exactly
// 64 digits each.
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

bool ReadOpeningMessage(int fd, std::size_t count, OpeningDeadline deadline, std::string* out, std::string* error) {
    out->clear();
    char buffer[256];
    while (out->size() < count) {
        // Rounding up keeps a remaining fraction of a millisecond from becoming a poll timeout of
        // 0, which would return at once and spin until the deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            *error = "no answer in time";
            return false;
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;  // the deadline is checked above
        // Asks for no more than the bytes still missing, so the start of the peer's next message
        // stays in the socket. MSG_DONTWAIT keeps a blocking socket from waiting here after a
        // spurious wakeup; that case ends in EAGAIN and another poll.
        const ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, count - out->size()), MSG_DONTWAIT);
        if (n > 0) {
            out->append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            *error = "the other side closed the connection";
            return false;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            *error = std::string("read: ") + std::strerror(errno);
            return false;
        }
    }
    return true;
}

bool WriteOpeningMessage(int fd, std::string_view bytes, OpeningDeadline deadline) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE failure instead of SIGPIPE. A partial
        // send drops the bytes already sent and tries again.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
        // When the socket is full, waits until it takes more or the deadline passes. poll's result
        // is not needed, because the next send shows the state.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, static_cast<int>(left));
    }
    return true;
}

bool OpenLinkAsClient(int fd, const LinkSecret& secret, std::chrono::milliseconds timeout, std::string* error) {
    // One deadline covers all three steps, so a slow nonce leaves less time for the proof.
    const OpeningDeadline deadline = std::chrono::steady_clock::now() + timeout;
    std::string message, why;
    auto fail = [&](std::string reason) {
        *error = std::move(reason);
        return false;
    };
    if (!ReadOpeningMessage(fd, kServerNonceMessageSize, deadline, &message, &why))
        return fail("no opening from the server: " + why);
    const std::optional<Nonce> serverNonce = ReadServerNonceMessage(message);
    if (!serverNonce) return fail("the server does not open the link as ours does");
    // A fresh client nonce ties the server's proof to this connection, not only to the server's
    // own nonce.
    const Nonce clientNonce = RandomNonce();
    if (!WriteOpeningMessage(fd, ClientOpeningMessage(secret, *serverNonce, clientNonce), deadline))
        return fail("the server does not take the opening");
    if (!ReadOpeningMessage(fd, kServerProofMessageSize, deadline, &message, &why))
        return fail("no proof from the server: " + why);
    const std::optional<Proof> proof = ReadServerProofMessage(message);
    // A malformed message and a mismatching proof fail alike; the expected proof is computed from
    // the same secret and both nonces.
    if (!proof || !SameProof(*proof, ServerProof(secret, *serverNonce, clientNonce)))
        return fail("the server's proof does not match the user's secret");
    return true;
}

}  // namespace vidmora::wire
