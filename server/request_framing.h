// Cutting the bytes a client sent into requests. The client sends no length
// and no terminator: each of its requests is one send, so normally one read
// is one request. This also copes with a request that arrives in pieces and
// with two requests that arrive together:
//   - a request begins with its marker: "vmhome", "vidmora:", a link
//     request's address ("http://" or "https://", a host, then the link
//     analysis path), or the hexadecimal digits of a gcid. A marker counts
//     only at the start of a request;
//   - a request ends where the next one visibly begins ("vmhome",
//     "vidmora:", "http://", "https://"), and a run of gcids splits every
//     40 digits;
//   - a request that is complete by its form ("vmhome", "vidmora:" with 40
//     characters, a 40-digit gcid) is taken at once;
//   - anything else (a link request, a short hash) is taken once the client
//     has been quiet for a moment (`settled`).
// Bytes that cannot begin a request (an HTTP request line such as "GET /"
// or "POST /", a browser's form, garbage) make the whole connection
// unreadable: the server closes it without answering. That is decided as
// soon as the first byte that cannot fit arrives. White space around a
// request is dropped (handy with `nc`). Stateless.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vidmora::server {

struct FramedRequests {
    std::vector<std::string> requests;
    std::size_t consumed = 0;  // bytes of the buffer used up
    bool unreadable = false;   // not our protocol: close, answer nothing
};

FramedRequests TakeRequests(std::string_view buffer, bool settled);

}  // namespace vidmora::server
