#include "server/http_server.h"

#include <microhttpd.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <thread>

#include "server/listen_socket.h"
#include "text/letter_case.h"

namespace vidmora::server {
namespace {

MHD_Result CollectPair(void* cls, MHD_ValueKind, const char* key, const char* value) {
    auto* into = static_cast<std::map<std::string, std::string>*>(cls);
    if (key) into->emplace(key, value ? value : "");
    return MHD_YES;
}

MHD_Result CollectHeader(void* cls, MHD_ValueKind, const char* key, const char* value) {
    auto* into = static_cast<std::map<std::string, std::string>*>(cls);
    if (key) into->emplace(AsciiLower(key), value ? value : "");
    return MHD_YES;
}

// The reader of a streamed body lives as long as libmicrohttpd keeps the
// response, which may be after the handler's reply is gone.
struct ReaderBox {
    BodyReader reader;
};

ssize_t ReadBody(void* cls, std::uint64_t pos, char* buffer, std::size_t max) {
    long long got = static_cast<ReaderBox*>(cls)->reader(pos, buffer, max);
    return got > 0 ? static_cast<ssize_t>(got) : MHD_CONTENT_READER_END_WITH_ERROR;
}

void FreeReader(void* cls) { delete static_cast<ReaderBox*>(cls); }

MHD_Result Queue(MHD_Connection* connection, HttpReply reply) {
    MHD_Response* response = nullptr;
    if (reply.size && reply.reader) {
        auto* box = new ReaderBox{std::move(reply.reader)};
        response = MHD_create_response_from_callback(*reply.size, 64 * 1024, ReadBody, box, FreeReader);
        if (!response) delete box;
    } else {
        response = MHD_create_response_from_buffer(reply.body.size(), reply.body.data(), MHD_RESPMEM_MUST_COPY);
    }
    if (!response) return MHD_NO;
    for (const auto& [name, value] : reply.headers) MHD_add_response_header(response, name.c_str(), value.c_str());
    // No answer is for a browser to reinterpret as a page or a script.
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(reply.status), response);
    MHD_destroy_response(response);
    return queued;
}

}  // namespace

std::string HttpRequest::Query(const std::string& name) const {
    auto it = query.find(name);
    return it == query.end() ? std::string() : it->second;
}

std::string HttpRequest::Header(const std::string& lower_name) const {
    auto it = headers.find(lower_name);
    return it == headers.end() ? std::string() : it->second;
}

bool HttpRequest::ClientGone() const {
    if (socket < 0) return false;
    pollfd p{socket, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL));
}

// Closes connections whose header block is late. libmicrohttpd's own
// time-out counts from the last byte, so a client sending a byte every few
// seconds would hold its connection (and its thread) for ever; here each
// connection waiting for a header block has a deadline, and a connection
// past it is shut down, which its thread sees at once and closes it.
class HttpServer::HeaderDeadlines {
public:
    explicit HeaderDeadlines(std::chrono::seconds limit) : limit_(limit), thread_([this] { Run(); }) {}
    ~HeaderDeadlines() { Halt(); }

    // Shuts nothing down any more; the table is still kept.
    void Halt() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    // A connection opened, or finished a request and may send the next.
    void Waiting(MHD_Connection* connection, int fd) {
        std::lock_guard lock(mutex_);
        Entry& entry = entries_[connection];
        if (fd >= 0) entry.fd = fd;
        entry.due = std::chrono::steady_clock::now() + limit_;
        entry.waiting = true;
    }
    void HeadersIn(MHD_Connection* connection) {
        std::lock_guard lock(mutex_);
        if (auto it = entries_.find(connection); it != entries_.end()) it->second.waiting = false;
    }
    // Called before libmicrohttpd closes the socket, so a descriptor in the
    // table is never one that has been reused.
    void Closed(MHD_Connection* connection) {
        std::lock_guard lock(mutex_);
        entries_.erase(connection);
    }

private:
    struct Entry {
        int fd = -1;
        std::chrono::steady_clock::time_point due;
        bool waiting = true;
    };

    void Run() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            wake_.wait_for(lock, std::chrono::milliseconds(200));
            const auto now = std::chrono::steady_clock::now();
            for (auto& [connection, entry] : entries_) {
                if (!entry.waiting || entry.fd < 0 || now < entry.due) continue;
                ::shutdown(entry.fd, SHUT_RDWR);
                entry.waiting = false;
            }
        }
    }

    const std::chrono::seconds limit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::map<MHD_Connection*, Entry> entries_;
    std::thread thread_;
};

struct HttpServer::Callbacks {
    static void Connection(void* cls, MHD_Connection* connection, void**, MHD_ConnectionNotificationCode code) {
        auto* self = static_cast<HttpServer*>(cls);
        if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
            --self->open_;
            self->deadlines_->Closed(connection);
            return;
        }
        if (code == MHD_CONNECTION_NOTIFY_STARTED) ++self->open_;
        const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        self->deadlines_->Waiting(connection, info ? info->connect_fd : -1);
    }

    static void Completed(void* cls, MHD_Connection* connection, void**, MHD_RequestTerminationCode) {
        // A kept-alive connection has the same time for its next header block.
        static_cast<HttpServer*>(cls)->deadlines_->Waiting(connection, -1);
    }

    static MHD_Result Access(void* cls, MHD_Connection* connection, const char* url, const char* method,
                             const char*, const char*, std::size_t* upload_size, void** state) {
        auto* self = static_cast<HttpServer*>(cls);
        // The first call of a request sees its headers only; a body, which
        // none of our requests needs, is refused before any of it is read.
        if (*state == nullptr) {
            *state = self;
            self->deadlines_->HeadersIn(connection);
            HttpRequest request;
            request.method = method ? method : "";
            request.path = url ? url : "";
            MHD_get_connection_values(connection, MHD_HEADER_KIND, CollectHeader, &request.headers);
            const std::string length = request.Header("content-length");
            const bool body = (!length.empty() && length != "0") || !request.Header("transfer-encoding").empty();
            if (body) {
                HttpReply refused = HttpReply::Status(MHD_HTTP_CONTENT_TOO_LARGE);
                refused.Header("Connection", "close");
                return Queue(connection, std::move(refused));
            }
            if (request.method != "GET" && request.method != "HEAD") {
                HttpReply refused = HttpReply::Status(MHD_HTTP_METHOD_NOT_ALLOWED);
                refused.Header("Allow", "GET, HEAD");
                return Queue(connection, std::move(refused));
            }
            MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, CollectPair, &request.query);
            if (const MHD_ConnectionInfo* info =
                    MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD))
                request.socket = info->connect_fd;
            HttpReply reply = self->handler_(request);
            if (self->log_) self->log_("http " + request.method + " " + request.path + " " + std::to_string(reply.status));
            return Queue(connection, std::move(reply));
        }
        // Only a refused body reaches here: drop what arrived.
        *upload_size = 0;
        return MHD_YES;
    }

    // Counts open connections; MHD's own count drops only when its listening
    // thread next wakes, which may be never on a quiet server.
    static void Error(void* cls, const char* format, va_list args) {
        auto* self = static_cast<HttpServer*>(cls);
        if (!self->log_) return;
        char line[512];
        std::vsnprintf(line, sizeof line, format, args);
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        self->log_("http: " + text);
    }
};

HttpServer::HttpServer(Handler handler, HttpLimits limits, LogFunction log)
    : handler_(std::move(handler)), limits_(limits), log_(std::move(log)) {}

HttpServer::~HttpServer() { Stop(); }

bool HttpServer::Listen(const std::string& address, std::uint16_t port, std::string* error) {
    ListeningSocket socket = ListenTcp(address, port, 0, error);
    if (!socket.fd) {
        if (error) *error = "cannot listen on " + *error;
        return false;
    }
    port_ = socket.port;
    listener_ = std::move(socket.fd);
    return true;
}

bool HttpServer::Start(std::string* error) {
    if (daemon_ || !listener_) return daemon_ != nullptr;
    const int socket = listener_.get();
    // Each connection holds a descriptor: let the process open enough.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < limits_.connections + 256u) {
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, limits_.connections + 256u);
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    deadlines_ = std::make_unique<HeaderDeadlines>(std::chrono::seconds(limits_.headerSeconds));
    daemon_ = MHD_start_daemon(
        MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL | MHD_USE_ERROR_LOG |
            MHD_USE_ITC,  // a finished connection wakes the daemon, which then closes it at once
        0,
        nullptr, nullptr, &Callbacks::Access, this,
        MHD_OPTION_LISTEN_SOCKET, socket,
        MHD_OPTION_CONNECTION_LIMIT, limits_.connections,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits_.connectionMemory,
        MHD_OPTION_CONNECTION_TIMEOUT, limits_.idleSeconds,
        MHD_OPTION_THREAD_STACK_SIZE, limits_.threadStack,
        MHD_OPTION_EXTERNAL_LOGGER, &Callbacks::Error, this,
        MHD_OPTION_NOTIFY_CONNECTION, &Callbacks::Connection, this,
        MHD_OPTION_NOTIFY_COMPLETED, &Callbacks::Completed, this,
        MHD_OPTION_END);
    if (!daemon_) {
        deadlines_.reset();
        if (error) *error = "the HTTP side cannot start";
        return false;
    }
    // The daemon closes the listening socket when it stops.
    listener_.release();
    return true;
}

unsigned HttpServer::OpenConnections() const {
    const int open = open_.load();
    return open > 0 ? static_cast<unsigned>(open) : 0;
}

void HttpServer::Stop() {
    // The watch ends first: while the daemon closes its connections no
    // descriptor it has let go of can be shut down by mistake.
    if (deadlines_) deadlines_->Halt();
    if (daemon_) MHD_stop_daemon(std::exchange(daemon_, nullptr));
    deadlines_.reset();
}

}  // namespace vidmora::server
