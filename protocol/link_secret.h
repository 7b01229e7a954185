// The per-user secret that the client and the companion server prove to
// each other before the server link's messages (link_opening.h). It is 32
// random bytes in a file of the user's own, readable by nobody else:
// $XDG_CONFIG_HOME/vidmora/link-secret by default, written as 64 hexadecimal
// digits (a file of the 32 raw bytes is read too). Whichever of the client
// and the server starts first makes it.
//
// A server on another machine is given the same secret by its user: copy
// the file there and start the server with --secret-file PATH.
//
// Thread contract: the functions hold no state and may run on any thread;
// two processes making the file at the same moment end up with the same
// secret (the file appears whole, through link(), or not at all).
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>

namespace vidmora::wire {

inline constexpr std::size_t kLinkSecretSize = 32;
using LinkSecret = std::array<unsigned char, kLinkSecretSize>;

struct LinkSecretResult {
    std::optional<LinkSecret> secret;
    std::string error;  // why there is none, for a log or a notice
};

// $XDG_CONFIG_HOME/vidmora/link-secret; empty when no folder can be told.
std::filesystem::path DefaultLinkSecretPath();

// Reads the secret at `path`. Refuses a file that is not a regular file of
// this user, one that the group or others may read or write, or one that
// does not hold a secret.
LinkSecretResult ReadLinkSecret(const std::filesystem::path& path);

// Reads the secret at `path`, first making it (and its folder, mode 0700)
// when there is none.
LinkSecretResult LoadOrMakeLinkSecret(const std::filesystem::path& path);

}  // namespace vidmora::wire
