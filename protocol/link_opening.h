// The opening of the server link: before any of the link's messages, the
// client proves that it knows the user's secret (link_secret.h), and the
// server proves it back. A web page that makes a browser connect to the
// link's port cannot pass it, and a client never talks to a server of
// another user.
//
//   server, on accept:  "vmnonce:" + 64 hex digits (its nonce Ns, 32 bytes)
//   client:             "vmauth:"  + 64 hex digits (its nonce Nc)
//                                  + 64 hex digits HMAC(secret, "client" Ns Nc)
//   server:             "vmproof:" + 64 hex digits HMAC(secret, "server" Ns Nc)
//
// Each message has a fixed length and travels as it is (not scrambled).
// HMAC is libsodium's crypto_auth (HMAC-SHA-512-256); proofs are compared
// in constant time. A server that finds a wrong or late proof closes the
// connection without a word; a client that gets a wrong proof (or none in
// time) closes it too. After the opening the link's own messages follow
// unchanged, the client's hello first.
//
// Thread contract: the message functions are pure; RandomNonce and the
// socket functions may run on any thread, and the socket functions wait at
// most until their deadline.
#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/link_secret.h"

namespace vidmora::wire {

inline constexpr std::string_view kServerNoncePrefix = "vmnonce:";
inline constexpr std::string_view kClientOpeningPrefix = "vmauth:";
inline constexpr std::string_view kServerProofPrefix = "vmproof:";

inline constexpr std::size_t kNonceSize = 32;
inline constexpr std::size_t kProofSize = 32;
using Nonce = std::array<unsigned char, kNonceSize>;
using Proof = std::array<unsigned char, kProofSize>;

inline constexpr std::size_t kServerNonceMessageSize = kServerNoncePrefix.size() + 2 * kNonceSize;
inline constexpr std::size_t kClientOpeningSize = kClientOpeningPrefix.size() + 2 * kNonceSize + 2 * kProofSize;
inline constexpr std::size_t kServerProofMessageSize = kServerProofPrefix.size() + 2 * kProofSize;

Nonce RandomNonce();

// HMAC(secret, "client" Ns Nc) and HMAC(secret, "server" Ns Nc).
Proof ClientProof(const LinkSecret& secret, const Nonce& serverNonce, const Nonce& clientNonce);
Proof ServerProof(const LinkSecret& secret, const Nonce& serverNonce, const Nonce& clientNonce);
// Constant-time comparison.
bool SameProof(const Proof& a, const Proof& b);

std::string ServerNonceMessage(const Nonce& serverNonce);
std::optional<Nonce> ReadServerNonceMessage(std::string_view message);

struct ClientOpening {
    Nonce clientNonce{};
    Proof proof{};
};
std::string ClientOpeningMessage(const LinkSecret& secret, const Nonce& serverNonce, const Nonce& clientNonce);
std::optional<ClientOpening> ReadClientOpening(std::string_view message);

std::string ServerProofMessage(const Proof& proof);
std::optional<Proof> ReadServerProofMessage(std::string_view message);

// Socket helpers for the sides that may wait (the client's connecting worker,
// stand-in peers in tests; the server itself never waits). The socket may be
// blocking or not.
using OpeningDeadline = std::chrono::steady_clock::time_point;
// Reads exactly `size` bytes: the other side sends nothing beyond its
// opening message before it hears the next one, so nothing more is taken.
bool ReadOpeningMessage(int fd, std::size_t size, OpeningDeadline deadline, std::string* out, std::string* error);
bool WriteOpeningMessage(int fd, std::string_view message, OpeningDeadline deadline);

// The client's whole side on a connected socket: waits for the server's
// nonce, proves `secret` and checks the server's proof. False with the
// reason when the server does not prove the secret in time.
bool OpenLinkAsClient(int fd, const LinkSecret& secret, std::chrono::milliseconds timeout, std::string* error);

}  // namespace vidmora::wire
