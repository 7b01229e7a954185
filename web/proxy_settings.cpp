/*
 * Chooses a proxy from a list and sets proxy or credential options on a curl handle. An entry
 * naming the request's scheme wins at once; otherwise the first entry without a scheme serves.
 * Credentials go to the proxy or to the server, each allowing any authentication method curl
 * supports.
 */
#include "web/proxy_settings.h"

#include <algorithm>

#include "text/letter_case.h"

namespace vidmora {
Text ProxyForScheme(std::string_view proxy_list, std::string_view scheme) {
    constexpr std::string_view kSeparators = "; \t\r\n";
    Text plain;
    std::size_t start = 0;
    while (start < proxy_list.size()) {
        std::size_t end = proxy_list.find_first_of(kSeparators, start);
        if (end == std::string_view::npos) end = proxy_list.size();
        std::string_view entry = proxy_list.substr(start, end - start);
        start = end + 1;
        // Separators next to each other, as in "; ", leave empty entries, which are skipped.
        if (entry.empty()) continue;
        auto equals = entry.find('=');
        if (equals == std::string_view::npos) {
            // Only the first entry without a scheme is kept, as the fallback.
            if (plain.empty()) plain = Text(entry);
        } else if (EqualIgnoringCase(entry.substr(0, equals), scheme)) {
            // For "http=a:1;https=b:2" and "https" this gives "b:2"; the scheme is compared
            // without regard to case.
            return Text(entry.substr(equals + 1));
        }
    }
    return plain;
}

void ApplyProxy(CURL* handle, std::string_view proxy) {
    curl_easy_setopt(handle, CURLOPT_PROXY, Text(proxy).c_str());
}

void ApplyCredentials(CURL* handle, CredentialsFor target, const Text& user, const Text& password) {
    if (target == CredentialsFor::kProxy) {
        curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, user.c_str());
        curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, password.c_str());
        curl_easy_setopt(handle, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
    } else {
        curl_easy_setopt(handle, CURLOPT_USERNAME, user.c_str());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, password.c_str());
        curl_easy_setopt(handle, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
    }
}

}  // namespace vidmora
