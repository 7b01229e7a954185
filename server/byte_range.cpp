#include "server/byte_range.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <memory>

#include "base/unique_fd.h"

namespace vidmora::server {
namespace {

std::optional<std::uint64_t> Number(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

RangeChoice ChooseRange(std::string_view header, std::uint64_t size) {
    RangeChoice whole{RangeVerdict::kWhole, {0, size}};
    constexpr std::string_view kUnit = "bytes=";
    if (!header.starts_with(kUnit)) return whole;
    std::string_view spec = header.substr(kUnit.size());
    if (spec.find(',') != std::string_view::npos) return whole;
    std::size_t dash = spec.find('-');
    if (dash == std::string_view::npos) return whole;
    std::optional<std::uint64_t> first = Number(spec.substr(0, dash));
    std::optional<std::uint64_t> last = Number(spec.substr(dash + 1));
    const RangeChoice refused{RangeVerdict::kUnsatisfiable, {}};
    if (!first) {  // the last `last` bytes
        if (!last) return whole;
        if (*last == 0 || size == 0) return refused;
        std::uint64_t length = std::min(*last, size);
        return {RangeVerdict::kPart, {size - length, length}};
    }
    if (last && *last < *first) return whole;  // not a valid range: ignored
    if (*first >= size) return refused;
    std::uint64_t end = last ? std::min(*last, size - 1) : size - 1;
    return {RangeVerdict::kPart, {*first, end - *first + 1}};
}

HttpReply RangedReply(const HttpRequest& request, std::uint64_t size, const std::string& content_type,
                      const ReaderOpener& open) {
    RangeChoice choice = ChooseRange(request.Header("range"), size);
    HttpReply reply;
    reply.Header("Accept-Ranges", "bytes");
    if (choice.verdict == RangeVerdict::kUnsatisfiable) {
        reply.status = 416;
        reply.Header("Content-Range", "bytes */" + std::to_string(size));
        return reply;
    }
    reply.Header("Content-Type", content_type);
    if (choice.verdict == RangeVerdict::kPart) {
        reply.status = 206;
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
    if (!reply.reader) return HttpReply::Status(404);
    return reply;
}

HttpReply FileReply(const HttpRequest& request, const std::string& path, const std::string& content_type) {
    auto fd = std::make_shared<UniqueFd>(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (!*fd || ::fstat(fd->get(), &info) != 0 || !S_ISREG(info.st_mode)) return HttpReply::Status(404);
    return RangedReply(request, static_cast<std::uint64_t>(info.st_size), content_type, [fd](const ByteSpan& span) {
        return BodyReader([fd, span](std::uint64_t offset, char* buffer, std::size_t max) -> long long {
            if (offset >= span.length) return 0;
            std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(max, span.length - offset));
            ssize_t got = ::pread(fd->get(), buffer, want, static_cast<off_t>(span.first + offset));
            return got;  // 0 when the file shrank: the reply ends early
        });
    });
}

}  // namespace vidmora::server
