// The server link's wire constants, shared by the client and the companion
// server. Both sides must agree on every value here; where each side finds
// the other (address and ports) is its own setting.
//
// Client to server: plain bytes, no length, terminator or line end.
// Server to client: every byte raised by kScrambleAddend modulo 256; an
// answer never holds a byte that descrambles to zero, nor one that scrambles
// to zero (the client reads an arrival as a zero-terminated text before it
// descrambles it).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vidmora::wire {

// The one byte that scrambles to zero is 256 - kScrambleAddend. With the
// addend 1 that is FF, which no GBK text holds (GBK bytes stop at FE), so
// every text scrambles without a zero. (With 0x2B it would be D5, the first
// byte of the home tag's 展 and of many other characters.)
inline constexpr std::uint8_t kScrambleAddend = 0x01;
inline constexpr std::uint8_t kScrambledToZero = static_cast<std::uint8_t>(256 - kScrambleAddend);
static_assert(kScrambledToZero == 0xFF, "the byte that scrambles to zero must be one GBK never uses");

inline constexpr std::string_view kHello = "vmhome";
inline constexpr std::string_view kHashRequestPrefix = "vidmora:";
inline constexpr std::string_view kSpacedListTag = "vidmora";
inline constexpr std::string_view kCompactListTag = "vidmorac";
// The home data tag, as UTF-8; the message itself carries it in GBK.
inline constexpr std::string_view kHomeTagUtf8 = "首页展示";

// The path and query of a link request's address; the host part comes from
// the client's built-in setting.
inline constexpr std::string_view kLinkAnalysisPathQuery =
    "/webfilemail_interface?action=webfilemail_url_analysis&url=";

inline std::string Scramble(std::string_view plain) {
    std::string out(plain);
    for (char& c : out) c = static_cast<char>(static_cast<std::uint8_t>(c) + kScrambleAddend);
    return out;
}

inline std::string Descramble(std::string_view scrambled) {
    std::string out(scrambled);
    for (char& c : out) c = static_cast<char>(static_cast<std::uint8_t>(c) - kScrambleAddend);
    return out;
}

}  // namespace vidmora::wire
