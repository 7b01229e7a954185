// Cutting the bytes a client sent into requests. The client sends no length
// and no terminator: each of its requests is one send, so normally one read
// is one request. This also copes with a request that arrives in pieces and
// with two requests that arrive together:
//   - a request ends where the next one visibly begins ("vmhome",
//     "vidmora:", "http://", "https://"), and a run of gcids splits every
//     40 digits;
//   - a request that is complete by its form ("vmhome", "vidmora:" with 40
//     characters, a 40-digit gcid) is taken at once;
//   - anything else (a link request, a short hash, garbage) is taken once
//     the client has been quiet for a moment (`settled`).
// White space around a request is dropped (handy with `nc`). Stateless.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vidmora::server {

struct FramedRequests {
    std::vector<std::string> requests;
    std::size_t consumed = 0;  // bytes of the buffer used up
};

FramedRequests TakeRequests(std::string_view buffer, bool settled);

}  // namespace vidmora::server
