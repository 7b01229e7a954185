// Replies to GET and HEAD for a body of known size, with one Range of
// bytes: the whole body (200), one part (206 with Content-Range) or 416.
// Several ranges are answered with the whole body, which HTTP allows, and so
// is any Range that is not plain digits ("bytes=abc-5", "+5-10", "0x10-20",
// numbers past 64 bits): a suffix is only ever "bytes=-N". An If-Range that
// does not name the body's own ETag or Last-Modified also gets the whole body.
// Stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/unique_fd.h"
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

// What identifies one version of a body; empty fields are unknown, and an
// If-Range naming an unknown validator never matches.
struct BodyValidators {
    std::string etag;          // strong, with its quotes
    std::string lastModified;  // an HTTP date
};

// True when a Range may be honoured under the request's If-Range (none given,
// or it names the body's own strong ETag or Last-Modified exactly).
bool IfRangeHolds(std::string_view if_range, const BodyValidators& validators);

// Opens a reader of the body whose first byte is at `first`; the reader is
// then asked for offsets relative to `first`.
using ReaderOpener = std::function<BodyReader(const ByteSpan& span)>;

HttpReply RangedReply(const HttpRequest& request, std::uint64_t size, const std::string& content_type,
                      const ReaderOpener& open, const BodyValidators& validators = {});

// A file already opened (beneath the library: Library::OpenInside), read
// with pread as the client asks for it; 404 when it is no regular file.
HttpReply FileReply(const HttpRequest& request, UniqueFd file, const std::string& content_type);

}  // namespace vidmora::server
