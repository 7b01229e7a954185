// Built-in settings of the client; the settings file (user_settings.h) may
// change some of them. Texts are
// UTF-8 here; callers take them through Gbk().
#pragma once

#include <string>

#include <cstdint>

#include "protocol/wire_protocol.h"

namespace vidmora::settings {

// Where the companion proxy server listens: the server link and its HTTP
// side (play addresses, media, search pages, banners, update archives).
inline constexpr const char* kServerAddress = "127.0.0.1";
inline constexpr std::uint16_t kServerPort = 7209;
inline constexpr std::uint16_t kServerHttpPort = 7210;


// The player's process name: the close button ends every process of this
// name (of this user) beside the player this client started.
inline constexpr const char* kPlayerProcessName = "vplayer";

// The key word of the gcid markers in subfile lists.
inline constexpr const char* kGcidKeyWord = "gcid";

// The link box's text before the user types anything.
inline constexpr const char* kLinkBoxPlaceholderUtf8 = "输入磁力链,ed2k视频信息或者拖入BT种子";

}  // namespace vidmora::settings
