/*
 * Converts text between GBK, UTF-8 and UTF-16. UTF-8 is decoded and encoded by hand. GBK goes
 * through iconv, with a per-direction callback that chooses how many bad input bytes to skip and
 * what to write in their place. UTF-8 headed for GBK is first rewritten as well-formed UTF-8, so
 * the callback only meets characters GBK cannot hold. The UTF-16 forms split code points above
 * U+FFFF into surrogate pairs.
 */
#include "text/encoding.h"

#include <iconv.h>

#include <cerrno>
#include <memory>

namespace vidmora {

// Writes one to four bytes, chosen by the size of the code point. For example, 0x4E2D gives E4 B8
// AD: 0xE0|4, then 0x80|0x38, then 0x80|0x2D.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

namespace {

// U+FFFD, the Unicode replacement character, written wherever input cannot be decoded.
constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at text[i]; advances i. Invalid or truncated
// sequences give U+FFFD and advance by the maximal invalid prefix (at least 1).
char32_t DecodeUtf8(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int length;
    char32_t cp;
    // Narrowing the second byte's range rejects overlong forms (E0 80..9F), surrogates (ED A0..BF)
    // and values above U+10FFFF (F4 90..BF).
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    // C0 and C1 could only start overlong two-byte forms, and 80..BF are trail bytes, so all of
    // them fall to the else branch as one bad byte.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2; cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3; cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4; cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        ++i;
        return kReplacement;
    }
    std::size_t k = i + 1;
    for (int n = 1; n < length; ++n, ++k) {
        // A sequence cut off by the end of the text consumes all of its remaining bytes and gives
        // a single U+FFFD.
        if (k >= text.size()) {
            i = k;
            return kReplacement;
        }
        unsigned char b = byte(k);
        unsigned char min = n == 1 ? lo : 0x80, max = n == 1 ? hi : 0xBF;
        // For "E4 41", the second byte is out of range. i stops on the 41, so the next call
        // decodes it as plain 'A'.
        if (b < min || b > max) {
            i = k;
            return kReplacement;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i = k;
    return cp;
}

// Well-formed UTF-8 with every invalid sequence replaced by U+FFFD.
std::string SanitiseUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Decoding and re-encoding each sequence keeps valid text byte for byte and replaces each bad
    // run with EF BF BD.
    for (std::size_t i = 0; i < text.size();) AppendUtf8(out, DecodeUtf8(text, i));
    return out;
}

// Deleter that lets the unique_ptr close the descriptor on every return path of Convert.
struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

// Code page 936 as glibc names it; plain GBK where CP936 is missing.
IconvHandle OpenIconv(const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    // iconv_open signals failure with (iconv_t)-1, not null.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        const char* to2 = std::string_view(to) == "CP936" ? "GBK" : to;
        const char* from2 = std::string_view(from) == "CP936" ? "GBK" : from;
        cd = iconv_open(to2, from2);
        // Both names unknown: the null handle makes Convert return an empty string.
        if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
    }
    return IconvHandle(cd);
}

// Converts with iconv. When a piece of input cannot be converted, `on_bad`
// is told how many input bytes the bad piece spans and what to emit instead.
template <typename OnBad>
std::string Convert(const char* to, const char* from, std::string_view input, OnBad on_bad) {
    std::string out;
    if (input.empty()) return out;
    IconvHandle handle = OpenIconv(to, from);
    if (!handle) return out;
    auto cd = static_cast<iconv_t>(handle.get());
    out.reserve(input.size() * 2);
    // iconv takes a non-const char** and only reads through it.
    char* in = const_cast<char*>(input.data());
    std::size_t in_left = input.size();
    char buffer[4096];
    while (in_left > 0) {
        char* dst = buffer;
        std::size_t dst_left = sizeof buffer;
        // iconv advances in, in_left and dst by what it converted, even when it stops early.
        // Output is therefore appended before errno is examined.
        std::size_t rc = iconv(cd, &in, &in_left, &dst, &dst_left);
        out.append(buffer, dst - buffer);
        if (rc != static_cast<std::size_t>(-1)) continue;
        // E2BIG only means the 4096-byte buffer filled up; it has just been flushed, so conversion
        // resumes.
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL: skip the offending piece and put a stand-in.
        std::size_t consumed = input.size() - in_left;
        auto [skip, stand_in] = on_bad(input.substr(consumed));
        // A zero or oversized skip takes all remaining input, so each pass makes progress and the
        // loop ends.
        if (skip == 0 || skip > in_left) skip = in_left;
        out += stand_in;
        in += skip;
        in_left -= skip;
    }
    return out;
}

}  // namespace

ByteArray GbkToUtf8(std::string_view gbk) {
    // A bad GBK byte costs only one byte of input. Resynchronisation starts at the very next byte.
    return Convert("UTF-8", "CP936", gbk, [](std::string_view rest) {
        // An invalid lead byte, or a lead byte without its trail byte.
        std::size_t skip = 1;
        std::string stand_in;
        AppendUtf8(stand_in, kReplacement);
        return std::pair{skip, stand_in};
    });
}

ByteArray Utf8ToGbkBytes(std::string_view utf8) {
    // Sanitising first ensures iconv never sees malformed UTF-8.
    std::string clean = SanitiseUtf8(utf8);
    return Convert("CP936", "UTF-8", clean, [](std::string_view rest) {
        // A character GBK cannot hold: skip its whole UTF-8 sequence.
        std::size_t i = 0;
        // DecodeUtf8 returns the length of the unconvertible sequence, for example 3 for a
        // three-byte character. The whole character then becomes one "?".
        DecodeUtf8(rest, i);
        return std::pair{i, std::string("?")};
    });
}

// CutAtZero stops the result at its first zero byte.
Text Utf8ToGbkText(std::string_view utf8) { return CutAtZero(Utf8ToGbkBytes(utf8)); }

std::u16string Utf8ToU16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = DecodeUtf8(utf8, i);
        // U+1F600 minus 0x10000 is 0xF600. Its high ten bits 0x3D give D83D, and its low ten bits
        // 0x200 give DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string U16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size() * 3);
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        // A high surrogate counts as a pair only when a low one follows it. Then both units are
        // consumed.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;  // a lone surrogate
        }
        AppendUtf8(out, cp);
    }
    return out;
}

ByteArray Utf8ToUtf16(std::string_view utf8) {
    std::u16string units = Utf8ToU16(utf8);
    ByteArray out;
    out.reserve(units.size() * 2);
    for (char16_t u : units) {
        // Low byte first, which makes the result little-endian.
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
    return out;
}

// Both cross conversions go by way of UTF-8, so they inherit its replacement rules.
std::u16string GbkToU16(std::string_view gbk) { return Utf8ToU16(GbkToUtf8(gbk)); }

Text U16ToGbk(std::u16string_view utf16) { return Utf8ToGbkText(U16ToUtf8(utf16)); }

Text Gbk(std::string_view utf8_literal) { return Utf8ToGbkText(utf8_literal); }

}  // namespace vidmora
