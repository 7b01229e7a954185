/*
 * Makes and checks HMAC-SHA1 tags over addresses and paths under a random secret drawn once per
 * object. Key computes the tag, SignedPath appends it as a query, and Issued recomputes it for a
 * received address and compares.
 */
#include "server/redirect_signer.h"

#include <sys/random.h>

#include <libtorrent/hasher.hpp>

#include "server/ids.h"

namespace vidmora::server {

RedirectSigner::RedirectSigner() {
    // A short or failed getrandom call is simply tried again until all 64 bytes of the secret are
    // drawn.
    std::size_t filled = 0;
    while (filled < secret_.size()) {
        ssize_t got = ::getrandom(secret_.data() + filled, secret_.size() - filled, 0);
        if (got > 0) filled += static_cast<std::size_t>(got);
    }
}

std::string RedirectSigner::Key(std::string_view address) const {
    // HMAC with SHA-1 (block size 64): H((K ^ opad) || H((K ^ ipad) || m)).
    std::array<char, 64> inner{}, outer{};
    // The secret is exactly one 64-byte SHA-1 block, so both pads come from it byte for byte, with
    // no hashing or zero padding of the key.
    for (std::size_t i = 0; i < secret_.size(); ++i) {
        inner[i] = static_cast<char>(secret_[i] ^ 0x36);
        outer[i] = static_cast<char>(secret_[i] ^ 0x5C);
    }
    lt::hasher first(inner.data(), static_cast<int>(inner.size()));
    first.update(address.data(), static_cast<int>(address.size()));
    lt::sha1_hash mid = first.final();
    lt::hasher second(outer.data(), static_cast<int>(outer.size()));
    second.update(mid.data(), static_cast<int>(mid.size()));
    lt::sha1_hash digest = second.final();
    return HexUpper(std::string_view(digest.data(), digest.size()));
}

bool RedirectSigner::Issued(std::string_view address, std::string_view key) const {
    const std::string expected = Key(address);
    if (key.size() != expected.size()) return false;
    // Compared without an early exit, so timing tells nothing of the key.
    unsigned char differ = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        differ |= static_cast<unsigned char>(AsciiUpper(std::string(1, key[i]))[0] ^ expected[i]);
    return differ == 0;
}

std::string RedirectSigner::SignedPath(std::string_view path) const {
    return std::string(path) + "?key=" + Key(path);
}

}  // namespace vidmora::server
