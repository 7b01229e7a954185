// Built-in settings of the client (there is no settings file). Texts are
// UTF-8 here; callers take them through Gbk().
#pragma once

#include <string>

#include "source/wire_protocol.h"

namespace vidmora::settings {

// The link-analysis prefix put before a percent-encoded link in a link
// request. The server recognises the request by its path and query.
inline std::string LinkAnalysisPrefix() {
    return std::string("http://127.0.0.1:") + std::to_string(wire::kHttpPort) +
           std::string(wire::kLinkAnalysisPathQuery);
}

// The key word of the gcid markers in subfile lists.
inline constexpr const char* kGcidKeyWord = "gcid";

// The link box's text before the user types anything.
inline constexpr const char* kLinkBoxPlaceholderUtf8 = "输入磁力链,ed2k视频信息或者拖入BT种子";

}  // namespace vidmora::settings
