#include "server/http_side.h"

#include <chrono>

#include <httplib.h>

#include <charconv>
#include <fstream>
#include <map>

#include "server/ids.h"
#include "server/search_pages.h"

namespace vidmora::server {
namespace {

int PageNumber(const std::string& text) {
    int page = 1;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), page);
    if (ec != std::errc() || page < 1) return 1;
    return std::min(page, 1'000'000);
}

// A number taken from an address as it stands; 0 when it is none.
int ExactNumber(const std::string& text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

// Brings the parsed Range header into a form cpp-httplib serves correctly:
// one range, inside the file, with both ends given. Several ranges are
// ignored (the whole file is sent, which the protocol allows). Gives false
// when the range cannot be satisfied.
bool NormaliseRange(const httplib::Request& request, std::uint64_t size) {
    // cpp-httplib hands a const request, but the object is its own
    // non-const local; the ranges it parsed are what it serves afterwards.
    auto& ranges = const_cast<httplib::Request&>(request).ranges;
    if (ranges.size() != 1) {
        ranges.clear();
        return true;
    }
    auto& [first, last] = ranges[0];
    auto length = static_cast<ssize_t>(size);
    if (first < 0) {  // the last `last` bytes
        if (last <= 0 || length == 0) return false;
        first = std::max<ssize_t>(0, length - last);
        last = length - 1;
        return true;
    }
    if (first >= length) return false;
    if (last < 0 || last >= length) last = length - 1;
    return last >= first;
}

void ServeFile(const httplib::Request& request, httplib::Response& response, const std::filesystem::path& path,
               std::uint64_t size, const std::string& type) {
    auto file = std::make_shared<std::ifstream>(path, std::ios::binary);
    if (!*file) {
        response.status = 404;
        return;
    }
    response.set_header("Accept-Ranges", "bytes");
    if (!NormaliseRange(request, size)) {
        const_cast<httplib::Request&>(request).ranges.clear();
        response.status = 416;
        response.set_header("Content-Range", "bytes */" + std::to_string(size));
        return;
    }
    response.set_content_provider(
        static_cast<std::size_t>(size), type,
        [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            char buffer[64 * 1024];
            file->clear();
            file->seekg(static_cast<std::streamoff>(offset));
            std::size_t want = std::min(length, sizeof buffer);
            file->read(buffer, static_cast<std::streamsize>(want));
            std::streamsize got = file->gcount();
            if (got <= 0) return false;  // the file shrank: end the response
            return sink.write(buffer, static_cast<std::size_t>(got));
        });
}

std::string SimplePage(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title + "</title></head>\n<body>" + body +
           "</body></html>\n";
}

}  // namespace

HttpSide::HttpSide(const Library& library, LogFunction log)
    : library_(library), log_(std::move(log)), server_(std::make_unique<httplib::Server>()) {
    AddRoutes();
}

HttpSide::~HttpSide() { Stop(); }

bool HttpSide::Listen(const std::string& address, std::uint16_t port, std::string* error) {
    int bound = port == 0 ? server_->bind_to_any_port(address) : (server_->bind_to_port(address, port) ? port : -1);
    if (bound <= 0) {
        if (error) *error = "cannot listen on " + address + ":" + std::to_string(port);
        return false;
    }
    port_ = static_cast<std::uint16_t>(bound);
    return true;
}

void HttpSide::Start() {
    if (thread_.joinable()) return;
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // The server's stop() acts only once its loop runs: a Stop soon after
    // Start would otherwise leave the loop waiting in accept for ever.
    for (int waited = 0; waited < 2000 && !server_->is_running(); ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void HttpSide::Stop() {
    if (!thread_.joinable()) return;
    server_->stop();
    thread_.join();
}

void HttpSide::AddRoutes() {
    httplib::Server& s = *server_;
    using httplib::Request;
    using httplib::Response;

    if (log_)
        s.set_logger([this](const Request& request, const Response& response) {
            log_("http " + request.method + " " + request.path + " " + std::to_string(response.status));
        });

    s.Get(R"(/play/([0-9A-Fa-f]{40})/([0-9]{1,2}))", [this](const Request& request, Response& response) {
        const PlayableFile* file = library_.FindPlayable(request.matches[1].str());
        int quality = ExactNumber(request.matches[2].str());
        if (!file || quality < 1 || quality > static_cast<int>(file->qualities.size())) {
            response.status = 404;
            return;
        }
        const MediaFile& media = library_.Media(file->qualities[static_cast<std::size_t>(quality - 1)]);
        response.set_redirect(base_ + "/media/" + media.id, 302);
    });

    s.Get(R"(/media/([0-9A-Fa-f]{40}))", [this](const Request& request, Response& response) {
        const MediaFile* media = library_.FindMedia(request.matches[1].str());
        if (!media || !library_.StillInside(media->path)) {
            response.status = 404;
            return;
        }
        ServeFile(request, response, media->path, media->size, MediaContentType(media->relative));
    });

    s.Get(R"(/banner/([0-9]{1,4}))", [this](const Request& request, Response& response) {
        std::size_t n = static_cast<std::size_t>(ExactNumber(request.matches[1].str()));
        const auto& banners = library_.Banners();
        if (n < 1 || n > banners.size() || !banners[n - 1].imageMedia) {
            response.status = 404;
            return;
        }
        const MediaFile& media = library_.Media(*banners[n - 1].imageMedia);
        ServeFile(request, response, media.path, media.size, MediaContentType(media.relative));
    });

    s.Get("/", [this](const Request& request, Response& response) {
        std::string keyword = request.get_param_value("keyword");
        int page = PageNumber(request.get_param_value("page"));
        response.set_content(SiteOnePage(keyword, page, SearchLibrary(library_, keyword)), "text/html; charset=utf-8");
    });

    s.Get(R"(/search/(.+)/([0-9]+)\.html)", [this](const Request& request, Response& response) {
        std::string keyword = request.matches[1].str();
        int page = PageNumber(request.matches[2].str());
        response.set_content(SiteTwoPage(keyword, page, SearchLibrary(library_, keyword)), "text/html; charset=utf-8");
    });

    auto result_page = [this](const Request& request, Response& response) {
        const Item* item = library_.FindItem(request.matches[1].str());
        if (!item) {
            response.status = 404;
            return;
        }
        std::string magnet = "magnet:?xt=urn:btih:" + item->id;
        response.set_content(SimplePage("Vidmora", "<p>" + SizeText(item->totalSize) + "</p><p><a href=\"" + magnet +
                                                       "\">" + magnet + "</a></p>"),
                             "text/html; charset=utf-8");
    };
    s.Get(R"(/view/([0-9A-Fa-f]{40}))", result_page);
    s.Get(R"(/detail/([0-9A-Fa-f]{40})\.html)", result_page);

    s.Get("/tongji.html", [this](const Request&, Response& response) {
        long long count = ++starts_;
        response.set_header("Cache-Control", "no-store");
        response.set_content(SimplePage("Vidmora", "<p>Vidmora 启动次数：" + std::to_string(count) + "</p>"),
                             "text/html; charset=utf-8");
    });

    s.Get("/go", [](const Request& request, Response& response) {
        std::string to = request.get_param_value("to");
        bool web = to.starts_with("http://") || to.starts_with("https://");
        for (unsigned char c : to) web = web && c > 0x20 && c != 0x7F;
        if (!web) {
            response.status = 400;
            return;
        }
        response.set_redirect(to, 302);
    });

    // Update archives live at whatever paths the catalogue names.
    s.Get(R"(/.*)", [this](const Request& request, Response& response) {
        for (const UpdateFile& update : library_.Updates()) {
            if (update.urlPath != request.path) continue;
            std::error_code ec;
            std::uint64_t size = std::filesystem::file_size(update.path, ec);
            if (ec || !library_.StillInside(update.path)) break;
            ServeFile(request, response, update.path, size, MediaContentType(update.path.filename().string()));
            return;
        }
        response.status = 404;
    });
}

}  // namespace vidmora::server
