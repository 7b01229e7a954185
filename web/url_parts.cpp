/*
 * Derives the host, port and path from a request address. UrlHost lowers the address, ends it with
 * a slash and adds an http scheme when none is present, then takes the text between the scheme and
 * the next slash. UrlPort and UrlPath both start from that host.
 */
#include "web/url_parts.h"

#include <algorithm>

#include "text/letter_case.h"
#include "text/text_between.h"

namespace vidmora {
bool IsHttpsAddress(std::string_view address) {
    return AsciiLower(address.substr(0, 5)) == "https";
}

Text UrlHost(std::string_view address, HostLabels labels, HostPort port) {
    Text text = AsciiLower(address);
    if (text.empty() || text.back() != '/') text += '/';
    std::string_view scheme = "http://";
    if (text.starts_with("https://")) {
        scheme = "https://";
    } else if (text.find("http://") == Text::npos) {
        text.insert(0, "http://");
    }
    Text host = TextBetween(text, scheme, "/");
    if (labels == HostLabels::kLastTwo) {
        TextList pieces = SplitText(host, ".");
        if (pieces.Count() > 1) {
            host = pieces.Item(pieces.Count() - 1) + "." + pieces.Item(pieces.Count());
        }
    }
    if (port == HostPort::kDrop) {
        auto colon = host.find(':');
        if (colon != Text::npos) host.resize(colon);
    }
    return host;
}

int UrlPort(std::string_view address) {
    Text host = UrlHost(address, HostLabels::kAll, HostPort::kKeep);
    auto colon = host.rfind(':');
    if (colon != Text::npos) {
        // The port text is clamped to the range -1 to 65536, so "a.com:99999" gives 65536.
        return static_cast<int>(
            std::clamp<long long>(IntegerValue(std::string_view(host).substr(colon + 1)), -1, 65536));
    }
    return IsHttpsAddress(address) ? 443 : 80;
}

Text UrlPath(std::string_view address) {
    Text lowered = AsciiLower(address);
    Text host = UrlHost(address);
    // The host is looked for after the scheme, so that a host such as "h" or
    // "tp" is not found inside "http://" itself.
    auto scheme_end = lowered.find("://");
    auto at = lowered.find(host, scheme_end == Text::npos ? 0 : scheme_end + 3);
    if (at == Text::npos) return "/";
    // The slash is looked for in the unlowered address so the path keeps its letter case; the
    // positions line up because ASCII lowering keeps the length.
    auto slash = address.find('/', at);
    if (slash == std::string_view::npos) return "/";
    return Text(address.substr(slash));
}

}  // namespace vidmora
