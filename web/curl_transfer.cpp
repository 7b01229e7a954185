/*
 * Runs libcurl transfers with this program's defaults and limits. NewCurlEasy makes a handle that
 * is limited to HTTP and HTTPS and uses no proxy, and JoinProcessCookieStore attaches a handle to
 * a single process-wide cookie share. RunTransfer drives a handle through a private multi handle,
 * and its callbacks write into one TransferState that collects the body, the last response's
 * header lines and the flags for size limits, stopping and idleness. TransferError turns those
 * flags into a message, checking them in a fixed order.
 */
#include "web/curl_transfer.h"

#include <array>
#include <atomic>
#include <mutex>

#include "text/percent_coding.h"

namespace vidmora {
namespace {

using Clock = std::chrono::steady_clock;

void InitialiseCurlOnce() {
    static std::once_flag once;
    // call_once runs the global initialisation once per process, even when threads race here; its
    // result is not checked.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The process-wide cookie store: one curl share holding cookies, with a lock
// per kind of shared data. It lives until the process ends.
class ProcessCookieStore {
public:
    static ProcessCookieStore& Instance() {
        static auto* store = new ProcessCookieStore;  // never destroyed: workers may outlive main
        return *store;
    }
    CURLSH* share() const { return share_; }

private:
    ProcessCookieStore() {
        InitialiseCurlOnce();
        share_ = curl_share_init();
        if (!share_) return;
        // libcurl calls Lock and Unlock around each use of the shared data, and USERDATA hands
        // this store to them.
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &Lock);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &Unlock);
        curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    }
    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<ProcessCookieStore*>(self)->MutexFor(data).lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<ProcessCookieStore*>(self)->MutexFor(data).unlock();
    }
    std::mutex& MutexFor(curl_lock_data data) {
        auto index = static_cast<std::size_t>(data);
        // A kind of data outside the array falls back to the first mutex.
        return mutexes_[index < mutexes_.size() ? index : 0];
    }

    CURLSH* share_ = nullptr;
    // There is one mutex for each curl_lock_data value, from 0 to CURL_LOCK_DATA_LAST.
    std::array<std::mutex, CURL_LOCK_DATA_LAST + 1> mutexes_;
};

// What the callbacks of one running transfer share with RunTransfer.
struct TransferState {
    TransferResult result;
    std::stop_token stop;
    std::chrono::milliseconds idle_limit;
    std::size_t max_body_bytes = kDefaultMaxBodyBytes;
    std::size_t max_header_bytes = kDefaultMaxHeaderBytes;
    // Reset at each status line, so the limit applies to the last response's header block alone.
    std::size_t header_bytes = 0;  // of the current response
    bool connected = false;
    Clock::time_point last_activity = Clock::now();
    curl_off_t uploaded = 0;

    void Touch() { last_activity = Clock::now(); }
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& state = *static_cast<TransferState*>(user);
    // Comparing with the room that is left avoids overflowing a sum: with a limit of 10, a body of
    // 8 and a chunk of 3, 3 > 2 stops the transfer, and the body never passes the limit.
    if (size * count > state.max_body_bytes - state.result.body.size()) {
        // Answering less than was given makes curl end the transfer.
        state.result.too_large = true;
        return 0;
    }
    state.result.body.append(data, size * count);
    state.Touch();
    return size * count;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto& state = *static_cast<TransferState*>(user);
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // Every response (a followed redirect, a "100 Continue") starts with its
    // status line; only the last response's lines are kept.
    if (line.starts_with("HTTP/")) {
        state.result.header_lines.clear();
        state.header_bytes = 0;
    }
    // The count includes the line ends that were stripped from line.
    state.header_bytes += size * count;
    if (state.header_bytes > state.max_header_bytes) {
        state.result.headers_too_large = true;
        return 0;  // answering less than was given ends the transfer
    }
    // The blank line that ends a header block is not stored.
    if (!line.empty()) state.result.header_lines.emplace_back(line);
    state.Touch();
    return size * count;
}

// Called when a connection is ready and a request is about to go out.
int OnConnected(void* user, char*, char*, int, int) {
    auto& state = *static_cast<TransferState*>(user);
    // The idle limit applies only after this, so the wait for a connection falls under the connect
    // time-out instead.
    state.connected = true;
    state.Touch();
    return CURL_PREREQFUNC_OK;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
    auto& state = *static_cast<TransferState*>(user);
    if (state.stop.stop_requested()) {
        state.result.stopped = true;
        return 1;
    }
    // Only upload progress counts as activity here, because received data already touches the
    // state in OnBody and OnHeader.
    if (uploaded != state.uploaded) {
        state.uploaded = uploaded;
        state.Touch();
    }
    if (state.connected && Clock::now() - state.last_activity > state.idle_limit) {
        state.result.timed_out = true;
        return 1;
    }
    return 0;
}

struct CurlMultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// Removes the easy handle from the multi handle when the transfer ends, so
// the caller's handle can be used or cleaned up afterwards.
class MultiMembership {
public:
    MultiMembership(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {
        // Only a handle that was really added is removed in the destructor.
        added_ = curl_multi_add_handle(multi, easy) == CURLM_OK;
    }
    ~MultiMembership() {
        if (added_) curl_multi_remove_handle(multi_, easy_);
    }
    bool added() const { return added_; }

private:
    CURLM* multi_;
    CURL* easy_;
    bool added_;
};

}  // namespace

CurlEasy NewCurlEasy() {
    InitialiseCurlOnce();
    CurlEasy handle(curl_easy_init());
    if (!handle) return handle;
    CURL* h = handle.get();
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // Both the first address and every redirect target are limited to http and https.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // An empty proxy string turns proxies off, including those named in environment variables.
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    // A stopped transfer must not wait for a name lookup still running.
    curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L);
    return handle;
}

std::string AddressForCurl(std::string_view address) {
    std::string out;
    out.reserve(address.size());
    for (unsigned char byte : address) {
        // Control bytes, the space and DEL are escaped; every other byte, including non-ASCII
        // bytes, passes unchanged.
        if (byte <= 0x20 || byte == 0x7F) {
            AppendPercentEscape(out, byte);
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

void CurlHeaderList::Add(const std::string& line) {
    // If appending fails, the list stays as it was and the line is not added.
    if (curl_slist* grown = curl_slist_append(list_, line.c_str())) list_ = grown;
}

void JoinProcessCookieStore(CURL* handle) {
    // An empty COOKIEFILE turns on the cookie engine without reading any file.
    curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "");
    if (CURLSH* share = ProcessCookieStore::Instance().share()) {
        curl_easy_setopt(handle, CURLOPT_SHARE, share);
    }
}

void UseHandleCookies(CURL* handle) { curl_easy_setopt(handle, CURLOPT_COOKIEFILE, ""); }

void ClearProcessCookieStore() {
    CurlEasy handle = NewCurlEasy();
    if (!handle) return;
    JoinProcessCookieStore(handle.get());
    // "ALL" erases every cookie in memory, and through the share that is the process-wide store.
    curl_easy_setopt(handle.get(), CURLOPT_COOKIELIST, "ALL");
}

TransferResult RunTransfer(CURL* handle, const TransferLimits& limits, std::stop_token stop) {
    TransferState state;
    state.stop = stop;
    state.idle_limit = limits.idle;
    state.max_body_bytes = limits.max_body_bytes;
    state.max_header_bytes = limits.max_header_bytes;

    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, &OnConnected);
    curl_easy_setopt(handle, CURLOPT_PREREQDATA, &state);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &state);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    // The connect limit goes to curl, while the idle limit is enforced by OnProgress.
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));

    std::unique_ptr<CURLM, CurlMultiDeleter> multi(curl_multi_init());
    if (!multi) {
        state.result.code = CURLE_OUT_OF_MEMORY;
        return std::move(state.result);
    }
    MultiMembership membership(multi.get(), handle);
    if (!membership.added()) {
        state.result.code = CURLE_FAILED_INIT;
        return std::move(state.result);
    }
    // A stop request wakes the poll below at once instead of at its time-out.
    std::stop_callback wake(stop, [&multi] { curl_multi_wakeup(multi.get()); });

    // The poll time-out bounds how late the idle limit is noticed.
    constexpr int kPollMs = 100;
    int running = 1;
    while (running > 0) {
        if (stop.stop_requested()) {
            state.result.stopped = true;
            break;
        }
        // running becomes 0 when the transfer ends; a multi error leaves the loop with running
        // still positive.
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) break;
        if (running == 0) break;
        if (curl_multi_poll(multi.get(), nullptr, 0, kPollMs, nullptr) != CURLM_OK) break;
    }

    // This default remains when no DONE message arrives for this handle, as after an early exit
    // from the loop.
    state.result.code = CURLE_ABORTED_BY_CALLBACK;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == handle) {
            state.result.code = message->data.result;
        }
    }
    // A stop overrides whatever code curl reported.
    if (state.result.stopped) state.result.code = CURLE_ABORTED_BY_CALLBACK;
    curl_easy_getinfo(handle, CURLINFO_REDIRECT_COUNT, &state.result.redirects);
    // A body or a header block cut at its limit is no answer at all:
    // nothing of it is kept.
    if (state.result.too_large || state.result.headers_too_large) state.result.body.clear();
    if (state.result.headers_too_large) state.result.header_lines.clear();
    return std::move(state.result);
}

std::string TransferError(const TransferResult& result, const TransferLimits& limits) {
    if (result.too_large) {
        return "the response body is larger than " + std::to_string(limits.max_body_bytes) + " bytes";
    }
    if (result.headers_too_large) {
        return "the response headers are larger than " + std::to_string(limits.max_header_bytes) + " bytes";
    }
    if (result.stopped) return "the request was stopped";
    if (result.timed_out) {
        return "the server sent nothing for " + std::to_string(limits.idle.count()) + " ms";
    }
    if (result.code == CURLE_TOO_MANY_REDIRECTS) {
        return "the redirects went on past " + std::to_string(kMaxRedirects) + " requests";
    }
    // The flags are checked before code, because a callback that refused data or returned 1 has
    // already set a curl error code of its own.
    if (result.code != CURLE_OK) return curl_easy_strerror(result.code);
    return {};
}

Text JoinHeaderLines(const std::vector<std::string>& lines, StatusLine status) {
    Text joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Only the first line can be dropped; OnHeader clears the list at each status line, so
        // that line is the last response's status line.
        if (i == 0 && status == StatusLine::kDrop && lines[i].starts_with("HTTP/")) continue;
        if (!joined.empty()) joined += "\r\n";
        joined += lines[i];
    }
    return joined;
}

}  // namespace vidmora
