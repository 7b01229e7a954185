// Splitting a request address into the host to connect to, its port and the
// path (with query) to ask for. Addresses without a scheme are taken as
// http. Stateless; safe from any thread.
#pragma once

#include <string_view>

#include "text/text.h"

namespace vidmora {

enum class HostLabels { kAll, kLastTwo };  // kLastTwo: "www.a.com" -> "a.com"
enum class HostPort { kDrop, kKeep };      // kKeep: "a.com:8080" stays so

// The host in lower case, e.g. "http://WWW.A.com:81/x" -> "www.a.com".
Text UrlHost(std::string_view address, HostLabels labels = HostLabels::kAll,
             HostPort port = HostPort::kDrop);
// The explicit port, else 443 for https and 80 for anything else.
int UrlPort(std::string_view address);
// The address from the first "/" after the host to its end, letter case and
// query kept; "/" when there is none.
Text UrlPath(std::string_view address);

// "https" when the address begins so (any letter case), else "http".
bool IsHttpsAddress(std::string_view address);

}  // namespace vidmora
