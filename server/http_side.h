// The server's HTTP side (cpp-httplib):
//   /play/<gcid>/<quality>   302 with "Location:" to the media address
//   /media/<file id>         the file, with Range requests (206)
//   /?keyword=K&page=P       search site 1      /search/K/P.html   search site 2
//   /view/<hash>, /detail/<hash>.html          a result's own page
//   /banner/<n>              banner image n of the home data
//   /tongji.html             counts client starts
//   /go?to=<address>         302 to an http or https address (link requests)
//   update paths named in the catalogue, with their ".sig" beside them
// No request names a path: files are found by id or by catalogue entry only,
// so nothing outside the library is ever served.
//
// Thread contract: Listen, SetBase, Start and Stop are called from one
// controlling thread; requests are answered on cpp-httplib's worker threads,
// which only read the library. StartCount may be read from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "server/library.h"

namespace httplib {
class Server;
}

namespace vidmora::server {

class HttpSide {
public:
    using LogFunction = std::function<void(const std::string&)>;

    HttpSide(const Library& library, LogFunction log);
    ~HttpSide();
    HttpSide(const HttpSide&) = delete;
    HttpSide& operator=(const HttpSide&) = delete;

    // Binds; port 0 picks a free one.
    bool Listen(const std::string& address, std::uint16_t port, std::string* error);
    std::uint16_t Port() const { return port_; }
    // The address the server's own links start with, "http://host:port".
    void SetBase(std::string http_base) { base_ = std::move(http_base); }
    void Start();
    void Stop();

    long long StartCount() const { return starts_.load(); }

private:
    void AddRoutes();

    const Library& library_;
    LogFunction log_;
    std::unique_ptr<httplib::Server> server_;
    std::string base_;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<long long> starts_{0};
};

}  // namespace vidmora::server
