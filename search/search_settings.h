// Where the two torrent-search sites live. Both are served by the companion
// server's HTTP side: site one at "/?keyword=…&page=…", site two at
// "/search/…/….html".
#pragma once

#include <string>

#include "source/user_settings.h"
#include "text/text.h"

namespace vidmora::settings {

// A host as it stands in an address: name or address, and the port.
// The server's HTTP side of the settings in use.
inline Text SearchSiteOneHost() { return ServerHttpHost(); }
inline Text SearchSiteTwoHost() { return ServerHttpHost(); }

}  // namespace vidmora::settings
