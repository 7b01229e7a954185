// Where the two torrent-search sites live. Both are served by the companion
// server's HTTP side: site one at "/?keyword=…&page=…", site two at
// "/search/…/….html".
#pragma once

#include <string>

#include "source/builtin_settings.h"
#include "text/text.h"

namespace vidmora::settings {

// A host as it stands in an address: name or address, and the port.
inline Text SearchSiteOneHost() { return std::string(kServerAddress) + ":" + std::to_string(kServerHttpPort); }
inline Text SearchSiteTwoHost() { return std::string(kServerAddress) + ":" + std::to_string(kServerHttpPort); }

}  // namespace vidmora::settings
