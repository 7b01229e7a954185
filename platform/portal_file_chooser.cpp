#include "platform/portal_file_chooser.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace vidmora::platform {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kFileChooserInterface = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
// A portal that does not answer its version at once is taken for none: the
// next chooser is tried rather than leaving the user waiting. Its first call
// may start the portal (bus activation), which takes a moment.
constexpr int kProbeTimeoutMs = 5000;

struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object) g_object_unref(object);
    }
};
struct VariantUnref {
    void operator()(GVariant* v) const {
        if (v) g_variant_unref(v);
    }
};
struct ErrorFree {
    void operator()(GError* e) const {
        if (e) g_error_free(e);
    }
};
struct GFree {
    void operator()(gchar* p) const { g_free(p); }
};
using Connection = std::unique_ptr<GDBusConnection, GObjectUnref>;
using Cancellable = std::unique_ptr<GCancellable, GObjectUnref>;
using Variant = std::unique_ptr<GVariant, VariantUnref>;
using Error = std::unique_ptr<GError, ErrorFree>;
using GString = std::unique_ptr<gchar, GFree>;

// A main context of this thread's own for as long as the call runs: the
// Response signal is delivered to it, never to another thread's loop.
class ThreadContext {
public:
    ThreadContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
    ~ThreadContext() {
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }
    ThreadContext(const ThreadContext&) = delete;
    ThreadContext& operator=(const ThreadContext&) = delete;
    GMainContext* get() const { return context_; }

private:
    GMainContext* context_;
};

// The session bus the environment names; never one that would have to be
// started (GLib would otherwise try an X11 autolaunch).
std::optional<std::string> SessionBusAddress() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return address;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return std::nullopt;
    const std::string socket = std::string(runtime) + "/bus";
    struct stat st {};
    if (::stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return std::nullopt;
    GString escaped(g_dbus_address_escape_value(socket.c_str()));
    return "unix:path=" + std::string(escaped.get());
}

// Where the portal puts the request object of a call with `token`: the
// caller's unique name without its ':' and with '_' for every '.'.
std::string RequestPath(const char* unique_name, const std::string& token) {
    std::string sender = unique_name ? unique_name : "";
    if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
    for (char& c : sender)
        if (c == '.') c = '_';
    return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

std::string NextToken() {
    static std::atomic<unsigned> counter{0};
    return "vidmora" + std::to_string(::getpid()) + "_" + std::to_string(counter.fetch_add(1) + 1);
}

GVariant* FilterVariant(const PortalFileFilter& filter) {
    GVariantBuilder patterns;
    g_variant_builder_init(&patterns, G_VARIANT_TYPE("a(us)"));
    for (const std::string& glob : filter.globs) g_variant_builder_add(&patterns, "(us)", 0u, glob.c_str());
    return g_variant_new("(s@a(us))", filter.name.c_str(), g_variant_builder_end(&patterns));
}

struct Waiting {
    bool answered = false;
    guint32 response = 2;
    std::string path;
};

void OnResponse(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                gpointer user_data) {
    auto* waiting = static_cast<Waiting*>(user_data);
    if (waiting->answered || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
    GVariant* results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &waiting->response, &results);
    Variant owned(results);
    waiting->answered = true;
    if (waiting->response != 0) return;
    const gchar** uris = nullptr;
    if (g_variant_lookup(results, "uris", "^a&s", &uris) && uris) {
        if (uris[0]) {
            GString path(g_filename_from_uri(uris[0], nullptr, nullptr));
            if (path) waiting->path = path.get();
        }
        g_free(uris);
    }
}

// Whether a portal with a file chooser answers on the bus.
bool FileChooserAnswers(GDBusConnection* bus, GCancellable* cancel) {
    GError* raw = nullptr;
    Variant version(g_dbus_connection_call_sync(bus, kPortalName, kPortalPath, "org.freedesktop.DBus.Properties",
                                                "Get", g_variant_new("(ss)", kFileChooserInterface, "version"),
                                                G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, kProbeTimeoutMs,
                                                cancel, &raw));
    Error error(raw);
    return version != nullptr;
}

}  // namespace

std::optional<PortalOpenFileAnswer> RunPortalOpenFile(const PortalOpenFileRequest& request, std::stop_token stop) {
    const std::optional<std::string> address = SessionBusAddress();
    if (!address || stop.stop_requested()) return std::nullopt;

    ThreadContext context;
    Cancellable cancel(g_cancellable_new());
    // A stop request cancels the call in progress and wakes the wait below.
    std::stop_callback on_stop(stop, [&] {
        g_cancellable_cancel(cancel.get());
        g_main_context_wakeup(context.get());
    });

    GError* raw = nullptr;
    Connection bus(g_dbus_connection_new_for_address_sync(
        address->c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancel.get(), &raw));
    Error connect_error(raw);
    if (!bus) return std::nullopt;
    // The connection is closed with its last reference; it must not end the
    // whole program when the bus goes away.
    g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
    if (!FileChooserAnswers(bus.get(), cancel.get())) return std::nullopt;

    // The Response signal is awaited before the call, on the request path
    // the portal will use, so an answer that comes at once is not missed.
    const std::string token = NextToken();
    std::string handle = RequestPath(g_dbus_connection_get_unique_name(bus.get()), token);
    Waiting waiting;
    // The bus receives the match rule before the call (a connection's
    // messages keep their order).
    auto subscribe = [&](const std::string& path) {
        return g_dbus_connection_signal_subscribe(bus.get(), kPortalName, kRequestInterface, "Response", path.c_str(),
                                                  nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnResponse, &waiting, nullptr);
    };
    guint subscription = subscribe(handle);

    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "modal", g_variant_new_boolean(TRUE));
    if (!request.filters.empty()) {
        GVariantBuilder filters;
        g_variant_builder_init(&filters, G_VARIANT_TYPE("a(sa(us))"));
        for (const PortalFileFilter& f : request.filters) g_variant_builder_add_value(&filters, FilterVariant(f));
        g_variant_builder_add(&options, "{sv}", "filters", g_variant_builder_end(&filters));
        g_variant_builder_add(&options, "{sv}", "current_filter", FilterVariant(request.filters.front()));
    }
    char parent[32] = "";
    if (request.parent) std::snprintf(parent, sizeof parent, "x11:%llx", static_cast<unsigned long long>(request.parent));

    raw = nullptr;
    Variant reply(g_dbus_connection_call_sync(bus.get(), kPortalName, kPortalPath, kFileChooserInterface, "OpenFile",
                                              g_variant_new("(ssa{sv})", parent, request.title.c_str(), &options),
                                              G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, G_MAXINT, cancel.get(),
                                              &raw));
    Error call_error(raw);
    auto close_request = [&] {
        Variant closed(g_dbus_connection_call_sync(bus.get(), kPortalName, handle.c_str(), kRequestInterface, "Close",
                                                   nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr));
    };
    if (!reply) {
        g_dbus_connection_signal_unsubscribe(bus.get(), subscription);
        if (!stop.stop_requested()) return std::nullopt;
        // Stopped while the call was on its way: the portal may have shown
        // the chooser already, and it is not left behind.
        close_request();
        return PortalOpenFileAnswer{};
    }
    const gchar* returned = nullptr;
    g_variant_get(reply.get(), "(&o)", &returned);
    if (returned && handle != returned) {
        // An older portal names the request itself.
        g_dbus_connection_signal_unsubscribe(bus.get(), subscription);
        handle = returned;
        subscription = subscribe(handle);
    }

    while (!waiting.answered && !g_cancellable_is_cancelled(cancel.get())) g_main_context_iteration(context.get(), TRUE);
    g_dbus_connection_signal_unsubscribe(bus.get(), subscription);

    PortalOpenFileAnswer answer;
    if (!waiting.answered) {
        // Stopped while the chooser is open: it is closed, not left behind.
        close_request();
        return answer;
    }
    answer.chosen = waiting.response == 0 && !waiting.path.empty();
    if (answer.chosen) answer.path = waiting.path;
    return answer;
}

}  // namespace vidmora::platform
