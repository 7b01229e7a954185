// Replies to GET and HEAD for a body of known size, with one Range of
// bytes: the whole body (200), one part (206 with Content-Range) or 416.
// Several ranges are answered with the whole body, which HTTP allows.
// Stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "server/http_server.h"

namespace vidmora::server {

struct ByteSpan {
    std::uint64_t first = 0;
    std::uint64_t length = 0;
};

enum class RangeVerdict { kWhole, kPart, kUnsatisfiable };

struct RangeChoice {
    RangeVerdict verdict = RangeVerdict::kWhole;
    ByteSpan span;  // what to send (the whole body for kWhole)
};

// Reads a Range header ("" when there is none) against a body of `size` bytes.
RangeChoice ChooseRange(std::string_view header, std::uint64_t size);

// Opens a reader of the body whose first byte is at `first`; the reader is
// then asked for offsets relative to `first`.
using ReaderOpener = std::function<BodyReader(const ByteSpan& span)>;

HttpReply RangedReply(const HttpRequest& request, std::uint64_t size, const std::string& content_type,
                      const ReaderOpener& open);

// A file on disk, read with pread as the client asks for it.
HttpReply FileReply(const HttpRequest& request, const std::string& path, const std::string& content_type);

}  // namespace vidmora::server
