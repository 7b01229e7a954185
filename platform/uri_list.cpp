/*
 * Turns a URI list into local file paths. The text is split on newlines, trailing carriage returns
 * and spaces are trimmed, and blank and "#" lines are skipped. Only file: URIs are kept, and only
 * when their host is empty, localhost or this machine's name. Their paths are percent-decoded.
 */
#include "platform/uri_list.h"

#include <unistd.h>


#include "text/letter_case.h"
#include "text/percent_coding.h"

namespace vidmora::platform {
namespace {

bool IsThisHost(std::string_view host) {
    // The length check combined with the prefix test is a case-insensitive comparison with
    // "localhost".
    if (host.size() == 9 && StartsWithIgnoringCase(host, "localhost")) return true;
    char name[256] = {};
    // One byte is held back, so the zeroed buffer stays terminated even when the name is
    // truncated. If gethostname fails, only an empty host or localhost is accepted.
    if (::gethostname(name, sizeof name - 1) != 0) return false;
    return host == name;
}

}  // namespace

std::vector<std::string> FilePathsFromUriList(std::string_view uri_list) {
    std::vector<std::string> paths;
    std::size_t start = 0;
    while (start < uri_list.size()) {
        std::size_t end = uri_list.find('\n', start);
        if (end == std::string_view::npos) end = uri_list.size();
        std::string_view line = uri_list.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        if (!StartsWithIgnoringCase(line, "file:")) continue;
        std::string_view rest = line.substr(5);
        if (rest.substr(0, 2) == "//") {
            // file://host/path: only this machine's files can be opened.
            rest.remove_prefix(2);
            std::size_t slash = rest.find('/');
            if (slash == std::string_view::npos) continue;
            std::string_view host = rest.substr(0, slash);
            if (!host.empty() && !IsThisHost(host)) continue;
            rest.remove_prefix(slash);
        }
        if (rest.empty() || rest.front() != '/') continue;
        std::string path = PercentDecode(rest);
        // A decoded zero byte would cut the path short when it is opened.
        if (path.find('\0') != std::string::npos) continue;
        paths.push_back(std::move(path));
    }
    return paths;
}

}  // namespace vidmora::platform
