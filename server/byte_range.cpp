/*
 * Decides how to answer a GET or HEAD for a body of known size and builds the reply. RangedReply
 * first asks IfRangeHolds whether a Range may count at all, then ChooseRange turns the header into
 * a whole, part or unsatisfiable verdict with a span, and the reply gets its status, headers and a
 * reader for just that span. FileReply supplies the size, validators and a pread-based opener for
 * an open regular file.
 */
#include "server/byte_range.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <charconv>
#include <ctime>
#include <memory>

namespace vidmora::server {
namespace {

// Plain decimal digits and nothing else; nothing when the text is anything
// else or does not fit in 64 bits.
std::optional<std::uint64_t> Digits(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // The digit check rejects signs, spaces and prefixes such as "0x" before conversion; a value
    // past 64 bits still fails inside from_chars with an out-of-range error.
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

std::string HttpDate(const timespec& when) {
    std::tm utc{};
    ::gmtime_r(&when.tv_sec, &utc);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    return text;
}

}  // namespace

RangeChoice ChooseRange(std::string_view header, std::uint64_t size) {
    const RangeChoice whole{RangeVerdict::kWhole, {0, size}};
    const RangeChoice refused{RangeVerdict::kUnsatisfiable, {}};
    constexpr std::string_view kUnit = "bytes=";
    header = Trimmed(header);
    // The unit is matched case-sensitively; a request with no Range header arrives here as empty
    // text and also gets the whole body.
    if (!header.starts_with(kUnit)) return whole;
    const std::string_view spec = Trimmed(header.substr(kUnit.size()));
    if (spec.find(',') != std::string_view::npos) return whole;
    const std::size_t dash = spec.find('-');
    if (dash == std::string_view::npos) return whole;
    const std::string_view first_text = spec.substr(0, dash);
    const std::string_view last_text = spec.substr(dash + 1);
    const std::optional<std::uint64_t> last = Digits(last_text);
    if (first_text.empty()) {  // "-N": the last N bytes
        if (!last) return whole;
        // A zero-length suffix, or any suffix of an empty body, selects no bytes and so is
        // answered with 416.
        if (*last == 0 || size == 0) return refused;
        // With size 1000, "bytes=-300" gives span {700, 300}, and "bytes=-5000" is clipped to the
        // whole body, {0, 1000}.
        const std::uint64_t length = std::min(*last, size);
        return {RangeVerdict::kPart, {size - length, length}};
    }
    const std::optional<std::uint64_t> first = Digits(first_text);
    if (!first) return whole;                        // not digits: ignored
    if (!last_text.empty() && !last) return whole;   // the same for the end
    if (last && *last < *first) return whole;        // backwards: ignored
    // A start at or past the end cannot be served: with size 1000, "bytes=1000-" is refused, as is
    // every range on an empty body, which keeps size - 1 below from wrapping.
    if (*first >= size) return refused;
    // An open end, or one past the body, is clipped to the last byte: with size 1000,
    // "bytes=500-2000" gives end 999 and span {500, 500}.
    const std::uint64_t end = last ? std::min(*last, size - 1) : size - 1;
    return {RangeVerdict::kPart, {*first, end - *first + 1}};
}

bool IfRangeHolds(std::string_view if_range, const BodyValidators& validators) {
    if_range = Trimmed(if_range);
    if (if_range.empty()) return true;
    // A weak ETag never allows a part (it may name other bytes).
    if (if_range.starts_with("\"")) return !validators.etag.empty() && if_range == validators.etag;
    // Anything unquoted is compared as a date by exact text only, so a date written in any other
    // form gets the whole body.
    return !validators.lastModified.empty() && if_range == validators.lastModified;
}

HttpReply RangedReply(const HttpRequest& request, std::uint64_t size, const std::string& content_type,
                      const ReaderOpener& open, const BodyValidators& validators) {
    const std::string range = request.Header("range");
    // A failed If-Range drops the Range entirely, even one that would have been refused, so the
    // answer is a full 200.
    RangeChoice choice = IfRangeHolds(request.Header("if-range"), validators)
                             ? ChooseRange(range, size)
                             : RangeChoice{RangeVerdict::kWhole, {0, size}};
    HttpReply reply;
    reply.Header("Accept-Ranges", "bytes");
    if (!validators.etag.empty()) reply.Header("ETag", validators.etag);
    if (!validators.lastModified.empty()) reply.Header("Last-Modified", validators.lastModified);
    if (choice.verdict == RangeVerdict::kUnsatisfiable) {
        reply.status = 416;
        reply.Header("Content-Range", "bytes */" + std::to_string(size));
        return reply;
    }
    reply.Header("Content-Type", content_type);
    if (choice.verdict == RangeVerdict::kPart) {
        reply.status = 206;
        // The end is inclusive: span {700, 300} of 1000 bytes reads "bytes 700-999/1000".
        reply.Header("Content-Range", "bytes " + std::to_string(choice.span.first) + "-" +
                                          std::to_string(choice.span.first + choice.span.length - 1) + "/" +
                                          std::to_string(size));
    }
    reply.size = choice.span.length;
    if (choice.span.length == 0) {
        reply.size.reset();  // an empty body needs no reader
        return reply;
    }
    if (request.method == "HEAD") {
        // The size is all a HEAD reply says; nothing is read.
        reply.reader = [](std::uint64_t, char*, std::size_t) -> long long { return -1; };
        return reply;
    }
    reply.reader = open(choice.span);
    // An opener that yields no reader replaces the whole answer with a bare 404, dropping the
    // headers set above.
    if (!reply.reader) return HttpReply::Status(404);
    return reply;
}

HttpReply FileReply(const HttpRequest& request, UniqueFd file, const std::string& content_type) {
    // Shared so that every copy of the reader uses the one descriptor, which stays alive as long
    // as any of them holds it.
    auto fd = std::make_shared<UniqueFd>(std::move(file));
    struct stat info {};
    if (!*fd || ::fstat(fd->get(), &info) != 0 || !S_ISREG(info.st_mode)) return HttpReply::Status(404);
    // The ETag joins size, modification time to the nanosecond and inode: size 1000, mtime 12 s
    // and 500 ns and inode 77 give "1000-12.500-77" in quotes, and a change to any of them fails a
    // later If-Range.
    const BodyValidators validators{
        "\"" + std::to_string(info.st_size) + "-" + std::to_string(info.st_mtim.tv_sec) + "." +
            std::to_string(info.st_mtim.tv_nsec) + "-" + std::to_string(info.st_ino) + "\"",
        HttpDate(info.st_mtim)};
    return RangedReply(
        request, static_cast<std::uint64_t>(info.st_size), content_type,
        [fd](const ByteSpan& span) {
            return BodyReader([fd, span](std::uint64_t offset, char* buffer, std::size_t max) -> long long {
                if (offset >= span.length) return 0;
                // The read is capped at what remains of the span: span {700, 300}, offset 256 and
                // max 4096 give want 44, read from file offset 956.
                std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(max, span.length - offset));
                ssize_t got = ::pread(fd->get(), buffer, want, static_cast<off_t>(span.first + offset));
                return got;  // 0 when the file shrank: the reply ends early
            });
        },
        validators);
}

}  // namespace vidmora::server
