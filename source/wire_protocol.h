// The server link's wire constants, shared by the client (source/) and the
// companion server (server/). Both sides must agree on every value here.
//
// Client to server: plain bytes, no length, terminator or line end.
// Server to client: every byte raised by kScrambleAddend modulo 256; an
// answer never holds a byte that descrambles to zero.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vidmora::wire {

inline constexpr std::uint16_t kServerPort = 7209;
inline constexpr const char* kServerAddress = "127.0.0.1";
// The companion server's HTTP side (play addresses, media, search pages,
// banners, statistics page, update archives).
inline constexpr std::uint16_t kHttpPort = 7210;

inline constexpr std::uint8_t kScrambleAddend = 0x2B;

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
