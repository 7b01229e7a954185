/*
 * Turns bytes into hexadecimal ids. HexUpper wraps HexEncode, Sha1Hex first hashes the bytes with
 * libtorrent's SHA-1 hasher, and IsHex checks that a text has exactly the given length and holds
 * only hex digits.
 */
#include "server/ids.h"

#include <libtorrent/hasher.hpp>

#include "text/hex.h"

namespace vidmora::server {

std::string HexUpper(std::string_view bytes) { return HexEncode(bytes); }

std::string Sha1Hex(std::string_view bytes) {
    lt::hasher hasher(bytes.data(), static_cast<int>(bytes.size()));
    lt::sha1_hash digest = hasher.final();
    return HexUpper(std::string_view(digest.data(), digest.size()));
}

bool IsHex(std::string_view text, std::size_t length) {
    if (text.size() != length) return false;
    for (char c : text) {
        if (HexDigitValue(c) < 0) return false;
    }
    return true;
}

}  // namespace vidmora::server
