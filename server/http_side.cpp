/*
 * Answers each request of the HTTP side. Answer first checks the Host header against this server's
 * names, then AnswerKnownHost tries the path patterns in a fixed order, and the first match
 * decides the answer. Play, subtitle, media and go addresses are refused with 403 unless the
 * signer issued the given key for that exact path. Files come from the library, or from the
 * torrent streams when the library lacks the id. base_ and baseHost_ are set by SetBase before
 * Start and only read afterwards; starts_ is atomic because connection threads increment it
 * concurrently.
 */
#include "server/http_side.h"

#include <charconv>
#include <regex>

#include "server/answers.h"
#include "server/byte_range.h"
#include "server/ids.h"
#include "server/search_pages.h"
#include "server/torrent_streams.h"

namespace vidmora::server {
namespace {

// Only the leading digits count, so "3abc" gives 3. Empty, non-numeric, zero, negative or
// overflowing text gives page 1, and larger pages are capped at 1 000 000.
int PageNumber(const std::string& text) {
    int page = 1;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), page);
    if (ec != std::errc() || page < 1) return 1;
    return std::min(page, 1'000'000);
}

// A number taken from an address as it stands; 0 when it is none.
int ExactNumber(const std::string& text) {
    // The whole text must parse: "07" gives 7, but "7x", "+7" or an overflowing number give 0,
    // which every caller treats as out of range.
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

// Builds a minimal UTF-8 HTML document around the given title and body markup.
std::string SimplePage(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title + "</title></head>\n<body>" + body +
           "</body></html>\n";
}

HttpReply Html(std::string page) {
    HttpReply reply;
    reply.Header("Content-Type", "text/html; charset=utf-8");
    reply.body = std::move(page);
    return reply;
}

// regex_match needs the whole path to match, so kPlay does not match ".../subs"; that is why
// kPlaySubtitles is a separate pattern.
const std::regex kPlay(R"(/play/([0-9A-Fa-f]{40})/([0-9]{1,2}))");
const std::regex kPlaySubtitles(R"(/play/([0-9A-Fa-f]{40})/([0-9]{1,2})/subs)");
const std::regex kBaseHost(R"(^[a-zA-Z]+://(\[[^\]]*\]|[^/:]*)(:[0-9]+)?)");
const std::regex kMedia(R"(/media/([0-9A-Fa-f]{40}))");
const std::regex kBanner(R"(/banner/([0-9]{1,4}))");
// The keyword group is greedy, so "/search/a/b/2.html" gives the keyword "a/b" and page 2.
const std::regex kSearch(R"(/search/(.*)/([0-9]+)\.html)");
const std::regex kResult(R"(/(?:view/([0-9A-Fa-f]{40})|detail/([0-9A-Fa-f]{40})\.html))");

}  // namespace

// The handler lambda calls Answer on connection threads. server_ is declared after every member
// Answer reads, so those members exist before it can start.
HttpSide::HttpSide(const Library& library, const RedirectSigner& signer, TorrentStreams* streams, LogFunction log,
                   HttpLimits limits)
    : library_(library),
      signer_(signer),
      streams_(streams),
      server_([this](const HttpRequest& request) { return Answer(request); }, limits, std::move(log)) {}

// Stopping first ends every connection thread before the members those threads read are destroyed.
HttpSide::~HttpSide() { Stop(); }

bool HttpSide::Listen(const std::string& address, std::uint16_t port, std::string* error) {
    return server_.Listen(address, port, error);
}

bool HttpSide::Start(std::string* error) { return server_.Start(error); }

void HttpSide::SetBase(std::string http_base) {
    base_ = std::move(http_base);
    std::smatch m;
    // When the base does not parse, baseHost_ stays empty and only the loopback names are
    // accepted.
    baseHost_ = std::regex_search(base_, m, kBaseHost) ? AsciiLower(m[1].str()) : std::string();
}

bool HttpSide::NamesThisServer(std::string_view host) const {
    std::string name = AsciiLower(host);
    // The port, when given, must be this server's own.
    const std::size_t colon = name.rfind(':');
    // A colon followed later by ']' lies inside an IPv6 literal. So "[::1]" keeps its name, while
    // "[::1]:8080" has its port checked and cut off.
    if (colon != std::string::npos && name.find(']', colon) == std::string::npos) {
        // "localhost:80" fails when the server listens on 8080. A Host with no port passes this
        // check.
        if (name.substr(colon + 1) != std::to_string(Port())) return false;
        name.resize(colon);
    }
    if (name.ends_with('.')) name.pop_back();  // "localhost." is the same name
    return name == "127.0.0.1" || name == "localhost" || name == "[::1]" || (!baseHost_.empty() && name == baseHost_);
}

// The Location is base_ plus the signed path; while base_ is unset, it is only the path.
HttpReply HttpSide::SignedRedirect(const std::string& path) const { return HttpReply::Redirect(base_ + signer_.SignedPath(path)); }

SearchAnswer HttpSide::Find(const std::string& keyword, int page) const {
    // A custom search function, when set, replaces the library's own search.
    return search_ ? search_(keyword, page) : LibraryAnswer(SearchLibrary(library_, keyword));
}

HttpReply HttpSide::Answer(const HttpRequest& request) {
    // An HTTP/1.0 request may name no host; a browser always names one.
    if (request.headers.contains("host") && !NamesThisServer(request.Header("host")))
        return HttpReply::Status(421);
    return AnswerKnownHost(request);
}

void HttpSide::Stop() { server_.Stop(); }

HttpReply HttpSide::AnswerKnownHost(const HttpRequest& request) {
    const std::string& path = request.path;
    std::smatch m;
    if (std::regex_match(path, m, kPlay)) {
        // Upper-casing the gcid gives one spelling for the key check and the lookups.
        const std::string gcid = AsciiUpper(m[1].str());
        int quality = ExactNumber(m[2].str());
        // The key is checked before the lookup, so known and unknown ids get the same 403 without
        // a key.
        if (!signer_.Issued(PlayPath(gcid, quality), request.Query("key"))) return HttpReply::Status(403);
        if (const PlayableFile* file = library_.FindPlayable(gcid)) {
            // Qualities are 1-based: quality 2 of three entries picks qualities[1]. "0" or "00"
            // parse to 0 and give 404.
            if (quality < 1 || quality > static_cast<int>(file->qualities.size())) return HttpReply::Status(404);
            const MediaFile& media = library_.Media(file->qualities[static_cast<std::size_t>(quality - 1)]);
            return SignedRedirect("/media/" + media.id);
        }
        // A streamed file has one quality: the file as its torrent holds it.
        if (streams_ && quality >= 1 && quality <= kStreamedQualities)
            if (std::optional<StreamedFile> file = streams_->FindFile(gcid); file && IsMediaFileName(file->name))
                return SignedRedirect("/media/" + gcid);
        return HttpReply::Status(404);
    }
    if (std::regex_match(path, m, kPlaySubtitles)) {
        // Opened by the key of the play address it lies under, so a client
        // that holds a play address learns its subtitles without asking for
        // anything new.
        const std::string gcid = AsciiUpper(m[1].str());
        // The key checked here is the one for the play path, not one for a subtitles path.
        if (!signer_.Issued(PlayPath(gcid, ExactNumber(m[2].str())), request.Query("key")))
            return HttpReply::Status(403);
        // The name after a tab tells the player the subtitle's format.
        std::string list;
        // Each line is base, signed media path, a tab, then the last path component: "subs/a.srt"
        // gives "a.srt".
        auto add = [&](const std::string& id, const std::string& path) {
            const std::size_t slash = path.rfind('/');
            list += base_ + signer_.SignedPath("/media/" + id) + "\t" +
                    path.substr(slash == std::string::npos ? 0 : slash + 1) + "\n";
        };
        // Library videos take precedence. A gcid known to neither the library nor the streams (or
        // not a media file) gets 404.
        if (const PlayableFile* file = library_.FindPlayable(gcid)) {
            for (std::size_t subtitle : file->subtitles)
                add(library_.Media(subtitle).id, library_.Media(subtitle).relative);
        } else if (std::optional<StreamedFile> streamed = streams_ ? streams_->FindFile(gcid) : std::nullopt;
                   streamed && IsMediaFileName(streamed->name)) {
            // Read through the media path, a subtitle's pieces come first.
            for (const std::string& subtitle : streamed->subtitles)
                if (std::optional<StreamedFile> found = streams_->FindFile(subtitle)) add(subtitle, found->name);
        } else {
            return HttpReply::Status(404);
        }
        HttpReply reply;
        reply.Header("Content-Type", "text/plain; charset=utf-8");
        reply.Header("Cache-Control", "no-store");
        reply.body = std::move(list);
        return reply;
    }
    if (std::regex_match(path, m, kMedia)) {
        const std::string id = AsciiUpper(m[1].str());
        // The key must have been issued for "/media/" plus the upper-cased id.
        if (!signer_.Issued("/media/" + id, request.Query("key"))) return HttpReply::Status(403);
        if (const MediaFile* media = library_.FindMedia(id))
            return FileReply(request, library_.OpenInside(media->path), MediaContentType(media->relative));
        if (streams_) {
            if (std::optional<StreamedFile> file = streams_->FindFile(id)) {
                const int socket = request.socket;
                // RangedReply chooses the span from the request. Each span opens a stream reader
                // that is also given the client's socket.
                return RangedReply(request, file->size, MediaContentType(file->name), [&](const ByteSpan& span) {
                    return streams_->OpenReader(id, span.first, span.length, socket);
                });
            }
        }
        return HttpReply::Status(404);
    }
    if (std::regex_match(path, m, kBanner)) {
        // At most four digits are allowed, so the int conversion cannot overflow. n is 1-based,
        // and a banner without an image gets 404.
        std::size_t n = static_cast<std::size_t>(ExactNumber(m[1].str()));
        const auto& banners = library_.Banners();
        if (n < 1 || n > banners.size() || !banners[n - 1].imageMedia) return HttpReply::Status(404);
        const MediaFile& media = library_.Media(*banners[n - 1].imageMedia);
        return FileReply(request, library_.OpenInside(media.path), MediaContentType(media.relative));
    }
    if (path == "/") {
        const std::string keyword = request.Query("keyword");
        const int page = PageNumber(request.Query("page"));
        return Html(SiteOnePage(keyword, page, Find(keyword, page)));
    }
    if (std::regex_match(path, m, kSearch)) {
        const std::string keyword = m[1].str();
        const int page = PageNumber(m[2].str());
        return Html(SiteTwoPage(keyword, page, Find(keyword, page)));
    }
    if (std::regex_match(path, m, kResult)) {
        // Group 1 holds the /view/ hash and group 2 the /detail/ one. The hash goes to FindItem
        // unchanged in case.
        const Item* item = library_.FindItem(m[1].matched ? m[1].str() : m[2].str());
        if (!item) return HttpReply::Status(404);
        std::string magnet = "magnet:?xt=urn:btih:" + item->id;
        return Html(SimplePage("Vidmora", "<p>" + SizeText(item->totalSize) + "</p><p><a href=\"" + magnet + "\">" +
                                              magnet + "</a></p>"));
    }
    if (path == "/tongji.html") {
        // Each request adds one start. no-store keeps caches from answering in the server's place.
        long long count = ++starts_;
        HttpReply reply = Html(SimplePage("Vidmora", "<p>Vidmora 启动次数：" + std::to_string(count) + "</p>"));
        reply.Header("Cache-Control", "no-store");
        return reply;
    }
    if (path == "/go") {
        const std::string to = request.Query("to");
        bool web = to.starts_with("http://") || to.starts_with("https://");
        for (unsigned char c : to) web = web && c > 0x20 && c != 0x7F;
        if (!web || !signer_.Issued(to, request.Query("key"))) return HttpReply::Status(403);
        return HttpReply::Redirect(to);
    }
    // Update archives live at whatever paths the catalogue names.
    for (const UpdateFile& update : library_.Updates()) {
        // The path must match exactly, and the first matching catalogue entry is served.
        if (update.urlPath != path) continue;
        return FileReply(request, library_.OpenInside(update.path), MediaContentType(update.path.filename().string()));
    }
    return HttpReply::Status(404);
}

}  // namespace vidmora::server
