/*
 * Computes MD4 digests and, from them, the ed2k hash of a file. Md4Context buffers input into
 * 64-byte blocks and compresses each full block into its four-word state; Final pads, appends the
 * bit length and reads the state out as 16 bytes. Ed2kHashOfFile streams the file through one
 * context per chunk of kEd2kChunkSize bytes, collects their digests, and returns either the lone
 * chunk's digest or the MD4 of all the digests, in upper-case hex.
 */
#include "server/ed2k_hash.h"

#include <array>
#include <cstring>
#include <fstream>
#include <vector>

#include "server/ids.h"

namespace vidmora::server {
namespace {

// MD4 after RFC 1320, fed in pieces.
class Md4Context {
public:
    void Update(const unsigned char* data, std::size_t size) {
        length_ += size;
        while (size > 0) {
            // Fills the buffer up to a 64-byte block: with 60 bytes buffered and 10 given, 4
            // complete a block that is compressed at once and the other 6 start the next.
            std::size_t take = std::min<std::size_t>(64 - buffered_, size);
            std::memcpy(buffer_.data() + buffered_, data, take);
            buffered_ += take;
            data += take;
            size -= take;
            if (buffered_ == 64) {
                Block(buffer_.data());
                buffered_ = 0;
            }
        }
    }

    std::string Final() {
        // The bit count is taken before padding, because the padding goes through Update, which
        // also grows length_.
        std::uint64_t bits = length_ * 8;
        unsigned char pad = 0x80;
        Update(&pad, 1);
        unsigned char zero = 0;
        while (buffered_ != 56) Update(&zero, 1);
        unsigned char tail[8];
        for (int i = 0; i < 8; ++i) tail[i] = static_cast<unsigned char>(bits >> (8 * i));
        Update(tail, 8);
        std::string digest(16, '\0');
        for (int i = 0; i < 4; ++i)
            for (int b = 0; b < 4; ++b) digest[i * 4 + b] = static_cast<char>(state_[i] >> (8 * b));
        return digest;
    }

private:
    static std::uint32_t Rotate(std::uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

    void Block(const unsigned char* p) {
        std::uint32_t x[16];
        for (int i = 0; i < 16; ++i)
            x[i] = std::uint32_t(p[i * 4]) | std::uint32_t(p[i * 4 + 1]) << 8 |
                   std::uint32_t(p[i * 4 + 2]) << 16 | std::uint32_t(p[i * 4 + 3]) << 24;
        std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
        auto f = [](std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & y) | (~x & z); };
        auto g = [](std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & y) | (x & z) | (y & z); };
        auto h = [](std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; };
        static constexpr int kS1[4] = {3, 7, 11, 19}, kS2[4] = {3, 5, 9, 13}, kS3[4] = {3, 9, 11, 15};
        for (int i = 0; i < 16; ++i) {
            std::uint32_t t = Rotate(a + f(b, c, d) + x[i], kS1[i % 4]);
            a = d, d = c, c = b, b = t;
        }
        static constexpr int kOrder2[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
        for (int i = 0; i < 16; ++i) {
            std::uint32_t t = Rotate(a + g(b, c, d) + x[kOrder2[i]] + 0x5A827999u, kS2[i % 4]);
            a = d, d = c, c = b, b = t;
        }
        static constexpr int kOrder3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
        for (int i = 0; i < 16; ++i) {
            std::uint32_t t = Rotate(a + h(b, c, d) + x[kOrder3[i]] + 0x6ED9EBA1u, kS3[i % 4]);
            a = d, d = c, c = b, b = t;
        }
        state_[0] += a, state_[1] += b, state_[2] += c, state_[3] += d;
    }

    std::array<std::uint32_t, 4> state_{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};
    std::array<unsigned char, 64> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0;
};

}  // namespace

std::string Md4(std::string_view bytes) {
    Md4Context context;
    context.Update(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return context.Final();
}

std::optional<std::string> Ed2kHashOfFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<char> buffer(1 << 16);
    std::string chunk_digests;
    std::uint64_t total = 0;
    Md4Context chunk;
    std::uint64_t in_chunk = 0;
    while (in) {
        // Reads never cross a chunk boundary, so each chunk's context sees exactly its own bytes.
        std::size_t want = static_cast<std::size_t>(
            std::min<std::uint64_t>(buffer.size(), kEd2kChunkSize - in_chunk));
        in.read(buffer.data(), static_cast<std::streamsize>(want));
        std::size_t got = static_cast<std::size_t>(in.gcount());
        if (got == 0) break;
        chunk.Update(reinterpret_cast<const unsigned char*>(buffer.data()), got);
        in_chunk += got;
        total += got;
        if (in_chunk == kEd2kChunkSize) {
            chunk_digests += chunk.Final();
            // A finished context is replaced, since Final has already padded it.
            chunk = Md4Context();
            in_chunk = 0;
        }
    }
    // Reaching end of file stops the loop without setting bad(); only a read error gives no hash.
    if (in.bad()) return std::nullopt;
    // A file shorter than one chunk, an empty one included, hashes to the MD4 of its own bytes.
    if (total < kEd2kChunkSize) return HexUpper(chunk.Final());
    // The chunk in progress is empty when the size is an exact multiple of
    // the chunk size; its digest is still appended.
    chunk_digests += chunk.Final();
    return HexUpper(Md4(chunk_digests));
}

}  // namespace vidmora::server
