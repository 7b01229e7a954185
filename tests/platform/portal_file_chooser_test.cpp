// The portal's file chooser against a stand-in portal on a private session
// bus (a real dbus-daemon): the stand-in owns the portal's name, records
// what OpenFile was given and answers with the Response signal as a desktop
// portal does, or holds the request open until it is closed.
#include "platform/portal_file_chooser.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/argv_launch.h"
#include "platform/process.h"
#include "tests/support/temp_dir.h"

namespace vidmora::platform {
namespace {

using namespace std::chrono_literals;

const char* const kIntrospection = R"XML(
<node>
  <interface name="org.freedesktop.portal.FileChooser">
    <method name="OpenFile">
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="s" name="title" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.portal.Request">
    <method name="Close"/>
  </interface>
</node>)XML";

// What the stand-in portal answers to OpenFile.
struct Reply {
    // false means no Response signal is sent, so the request stays open until the client calls
    // Close on its handle.
    bool answer = true;  // false: hold the request open until Close
    // The code carried in the Response signal. The tests use 0 with a URI for a chosen file, 1 for
    // cancelled and 2 for ended otherwise.
    guint32 response = 0;
    // When null, the results dictionary has no "uris" entry.
    const char* uri = nullptr;
};

// Runs its own GLib main context on a separate thread. The test thread never touches that loop; it
// only waits on the condition variable for ready_, asked_ and closed_, all guarded by mutex_.
class StandInPortal {
public:
    // Waits up to 10 s for Run to publish ready_. On a time-out it returns anyway, and Ready then
    // reports false.
    StandInPortal(const std::string& address, Reply reply) : reply_(reply) {
        thread_ = std::thread([this, address] { Run(address); });
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 10s, [this] { return ready_; });
    }
    // Quitting the loop lets Run close its bus connection, which drops the portal name, so the
    // next portal built on the same bus can own it again.
    ~StandInPortal() {
        if (loop_) g_main_loop_quit(loop_);
        thread_.join();
    }
    // True only if RequestName made this connection the primary owner of the portal name.
    bool Ready() {
        std::lock_guard lock(mutex_);
        return owned_;
    }
    // Returns false if no OpenFile call arrives within 10 s; the same holds for WaitForClose and
    // Close.
    bool WaitForOpenFile() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [this] { return asked_; });
    }
    bool WaitForClose() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [this] { return closed_; });
    }

    // Written under the lock when OpenFile comes; read once the call is over.
    std::string parent, title, filters, currentFilter;
    gboolean modal = FALSE;

private:
    // The new context is pushed as the thread default so that the connection's method and property
    // callbacks are dispatched by this thread's loop.
    void Run(const std::string& address) {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        loop_ = g_main_loop_new(context, FALSE);
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        // OnCall answers method calls and OnGet answers property reads. There is no setter, which
        // matches the read-only version property.
        static const GDBusInterfaceVTable vtable = {&StandInPortal::OnCall, &StandInPortal::OnGet, nullptr, {}};
        bool owned = false;
        if (bus && node) {
            g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop", node->interfaces[0], &vtable,
                                              this, nullptr, nullptr);
            bus_ = bus;
            node_ = node;
            // Flag 4 is D-Bus's do-not-queue flag, so a name that is already owned fails at once
            // instead of queueing. A reply of 1 means primary owner.
            GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "RequestName",
                                                      g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u),
                                                      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                                                      nullptr);
            if (r) {
                guint32 code = 0;
                g_variant_get(r, "(u)", &code);
                owned = code == 1;
                g_variant_unref(r);
            }
        }
        {
            // owned_ and ready_ are set together under the lock before notifying, so the waiting
            // constructor sees both at once.
            std::lock_guard lock(mutex_);
            owned_ = owned;
            ready_ = true;
        }
        changed_.notify_all();
        // Blocks until the destructor quits the loop; cleanup follows in the reverse order of
        // setup.
        g_main_loop_run(loop_);
        if (bus) {
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
        if (node) g_dbus_node_info_unref(node);
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    // Every property read gets the uint32 4; the introspection declares only the version property.
    static GVariant* OnGet(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
                           gpointer) {
        return g_variant_new_uint32(4);
    }

    // Serves both registered interfaces. Any method not named Close is treated as OpenFile, whose
    // parameters are (ssa{sv}).
    static void OnCall(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar* interface,
                       const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self_) {
        auto* self = static_cast<StandInPortal*>(self_);
        if (std::string(method) == "Close") {
            g_dbus_method_invocation_return_value(invocation, nullptr);
            {
                std::lock_guard lock(self->mutex_);
                self->closed_ = true;
            }
            self->changed_.notify_all();
            return;
        }
        const gchar *parent = nullptr, *title = nullptr;
        GVariant* options = nullptr;
        // &s borrows strings that stay valid while parameters lives. @a{sv} hands out a new
        // reference, which is released once the handle has been built.
        g_variant_get(parameters, "(&s&s@a{sv})", &parent, &title, &options);
        // Used when the client sends no handle_token option.
        const gchar* token = "t";
        g_variant_lookup(options, "handle_token", "&s", &token);
        {
            std::lock_guard lock(self->mutex_);
            self->parent = parent;
            self->title = title;
            // modal stays FALSE if the option is absent; a wrong type also leaves it unchanged.
            g_variant_lookup(options, "modal", "b", &self->modal);
            // Each option is recorded as its type string plus its printed value, so the test
            // checks the exact shape sent on the wire, not just the contents.
            if (GVariant* f = g_variant_lookup_value(options, "filters", nullptr)) {
                gchar* text = g_variant_print(f, FALSE);
                self->filters = std::string(g_variant_get_type_string(f)) + " " + text;
                g_free(text);
                g_variant_unref(f);
            }
            if (GVariant* f = g_variant_lookup_value(options, "current_filter", nullptr)) {
                gchar* text = g_variant_print(f, FALSE);
                self->currentFilter = std::string(g_variant_get_type_string(f)) + " " + text;
                g_free(text);
                g_variant_unref(f);
            }
            self->asked_ = true;
        }
        self->changed_.notify_all();
        // For example, a sender ":1.42" with the token "t" gives the handle
        // "/org/freedesktop/portal/desktop/request/1_42/t".
        std::string name = sender + 1;  // without the ':'
        for (char& c : name)
            if (c == '.') c = '_';
        const std::string handle = "/org/freedesktop/portal/desktop/request/" + name + "/" + token;
        g_variant_unref(options);
        // Registering the Request object at the handle is what lets a later Close reach OnCall. It
        // is never unregistered and lasts as long as the connection.
        g_dbus_connection_register_object(bus, handle.c_str(), self->node_->interfaces[1], &vtable_request(), self,
                                          nullptr, nullptr);
        // The handle is returned before Response is emitted, so the reply to OpenFile always comes
        // first.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", handle.c_str()));
        if (!self->reply_.answer) return;
        GVariantBuilder results;
        g_variant_builder_init(&results, G_VARIANT_TYPE("a{sv}"));
        if (self->reply_.uri) {
            const gchar* uris[] = {self->reply_.uri, nullptr};
            g_variant_builder_add(&results, "{sv}", "uris", g_variant_new_strv(uris, -1));
        }
        // A null destination broadcasts the signal. The results dictionary is empty when no URI is
        // set.
        g_dbus_connection_emit_signal(bus, nullptr, handle.c_str(), "org.freedesktop.portal.Request", "Response",
                                      g_variant_new("(ua{sv})", self->reply_.response, &results), nullptr);
    }
    // Request has no properties, so this table has no getter.
    static const GDBusInterfaceVTable& vtable_request() {
        static const GDBusInterfaceVTable v = {&StandInPortal::OnCall, nullptr, nullptr, {}};
        return v;
    }

    Reply reply_;
    std::thread thread_;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* bus_ = nullptr;
    GDBusNodeInfo* node_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ready_ = false, owned_ = false, closed_ = false, asked_ = false;
};

// A private session bus for the test: a real dbus-daemon that starts no
// services of its own, so a portal installed on the machine stays out.
const char* const kBusConfig = R"XML(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)XML";

// Each test gets its own dbus-daemon. SetUp reads the daemon's address and points
// DBUS_SESSION_BUS_ADDRESS at it, so RunPortalOpenFile talks only to this bus.
class PortalTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto daemon = FindOnPath("dbus-daemon");
        if (!daemon) GTEST_SKIP() << "dbus-daemon is missing";
        ASSERT_FALSE(folder_.path().empty());
        const std::string config = folder_.path() + "/bus.conf";
        std::ofstream(config) << kBusConfig;
        auto pipe = Pipe::Create();
        ASSERT_TRUE(pipe);
        SpawnOptions options;
        options.stdout_fd = pipe->write.get();
        // --print-address=1 makes the daemon write its address to its fd 1, which is the pipe's
        // write end.
        daemon_ = SpawnProcess({*daemon, "--config-file=" + config, "--nofork", "--print-address=1"}, options);
        // The parent's copy of the write end is closed so that the read loop below hits end of
        // file, instead of blocking, if the daemon exits without printing.
        pipe->write.reset();
        ASSERT_TRUE(daemon_);
        char c;
        while (::read(pipe->read.get(), &c, 1) == 1 && c != '\n') address_ += c;
        ASSERT_FALSE(address_.empty());
        bus_.Set(address_);
    }
    void TearDown() override {
        if (daemon_) {
            daemon_->Kill();
            daemon_->Wait();
        }
    }
    vidmora::testing::TempDir folder_{"vidmora-bus"};
    // The tests expect this request to arrive as parent "x11:2a00005", modal true, and its one
    // filter sent both as filters and as current_filter, with pattern kind 0 (a glob in the
    // portal's filter format).
    const PortalOpenFileRequest request_{"打开种子", {{"BT种子", {"*.torrent"}}}, 0x2a00005};
    std::optional<Process> daemon_;
    std::string address_;
    vidmora::testing::EnvironmentGuard bus_{"DBUS_SESSION_BUS_ADDRESS"};
};

TEST_F(PortalTest, TheChooserIsAskedForTorrentsAndItsAnswerComesBack) {
    struct Case {
        const char* what;
        Reply reply;
        bool chosen;
        const char* path;
    } cases[] = {
        {"a file chosen", {true, 0, "file:///srv/%E7%A7%8D%E5%AD%90/a%20b.torrent"}, true, "/srv/种子/a b.torrent"},
        {"cancelled", {true, 1, nullptr}, false, ""},
        {"ended otherwise", {true, 2, nullptr}, false, ""},
    };
    // Each case builds a fresh portal that is destroyed at the end of the iteration, which frees
    // the name for the next case.
    for (const Case& c : cases) {
        StandInPortal portal(address_, c.reply);
        ASSERT_TRUE(portal.Ready()) << c.what;
        std::optional<PortalOpenFileAnswer> answer = RunPortalOpenFile(request_, {});
        ASSERT_TRUE(answer) << c.what;
        // The recorded fields are written under the lock inside OpenFile, so waiting here also
        // makes reading them afterwards sound.
        ASSERT_TRUE(portal.WaitForOpenFile());
        EXPECT_EQ(answer->chosen, c.chosen) << c.what;
        // The expected path is the URI's local part with its escapes undone.
        EXPECT_EQ(answer->path, c.path) << c.what;
        EXPECT_EQ(portal.parent, "x11:2a00005");
        EXPECT_EQ(portal.title, "打开种子");
        EXPECT_TRUE(portal.modal);
        EXPECT_EQ(portal.filters, "a(sa(us)) [('BT种子', [(0, '*.torrent')])]");
        EXPECT_EQ(portal.currentFilter, "(sa(us)) ('BT种子', [(0, '*.torrent')])");
    }
}

// The bus is running, but nothing owns the portal name.
TEST_F(PortalTest, WithoutAPortalOnTheBusAnotherChooserIsTried) {
    EXPECT_FALSE(RunPortalOpenFile(request_, {}));
    // No bus named at all: nothing is started to find one.
    bus_.Unset();
    vidmora::testing::EnvironmentGuard runtime("XDG_RUNTIME_DIR");
    runtime.Unset();
    EXPECT_FALSE(RunPortalOpenFile(request_, {}));
}

TEST_F(PortalTest, AStopRequestClosesTheOpenChooser) {
    StandInPortal portal(address_, Reply{false});
    ASSERT_TRUE(portal.Ready());
    std::stop_source stop;
    std::optional<PortalOpenFileAnswer> answer;
    // RunPortalOpenFile blocks on the worker thread while the request is held open.
    std::thread worker([&] { answer = RunPortalOpenFile(request_, stop.get_token()); });
    // The chooser is open once the request has been made.
    EXPECT_TRUE(portal.WaitForOpenFile());
    // The stop request must make the call return a not-chosen answer and send Close on the
    // request's handle.
    stop.request_stop();
    worker.join();
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->chosen);
    EXPECT_TRUE(portal.WaitForClose()) << "the request was not closed";
}

}  // namespace
}  // namespace vidmora::platform
