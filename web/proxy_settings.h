// Which proxy a request goes through, from a proxy list as the request
// operations take it: "host:port" for every scheme, or entries such as
// "http=host:port" for one scheme, separated by ";" or white space. Stateless;
// safe from any thread.
#pragma once

#include <curl/curl.h>

#include <string_view>

#include "text/text.h"

namespace vidmora {

// The proxy for `scheme` ("http" or "https"): an entry naming that scheme
// wins over a plain one; "" when no entry applies (a direct connection).
Text ProxyForScheme(std::string_view proxy_list, std::string_view scheme);

// Sends the handle's requests through `proxy` ("" = directly).
void ApplyProxy(CURL* handle, std::string_view proxy);

// Who a user name and password are for. The numbers are the proxy
// credential flag's values as callers of the request operations give them.
enum class CredentialsFor { kServer = 0, kProxy = 1 };
void ApplyCredentials(CURL* handle, CredentialsFor target, const Text& user, const Text& password);

}  // namespace vidmora
