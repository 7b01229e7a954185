#include "server/ids.h"

#include <libtorrent/hasher.hpp>

namespace vidmora::server {

std::string HexUpper(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 0x0F];
    }
    return out;
}

std::string Sha1Hex(std::string_view bytes) {
    lt::hasher hasher(bytes.data(), static_cast<int>(bytes.size()));
    lt::sha1_hash digest = hasher.final();
    return HexUpper(std::string_view(digest.data(), digest.size()));
}

bool IsHex(std::string_view text, std::size_t length) {
    if (text.size() != length) return false;
    for (char c : text) {
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return false;
    }
    return true;
}

}  // namespace vidmora::server
