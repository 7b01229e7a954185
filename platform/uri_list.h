// Reading a `text/uri-list` (RFC 2483), the form in which dragged files
// arrive: one URI a line, lines ending in CR LF, "#" lines being comments.
//
// Stateless; safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vidmora::platform {

// The local file paths of a uri-list: every `file:` URI whose host is empty
// or "localhost", percent-decoded to the file system's bytes. Other URIs
// (web addresses, files on other hosts) are left out.
std::vector<std::string> FilePathsFromUriList(std::string_view uri_list);

}  // namespace vidmora::platform
