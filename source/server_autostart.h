// The client's own server: when a connect to the server link is refused
// (nothing listens there) and the settings let the client start a server,
// it starts one (server_launcher.h) and has the link connect as soon as the
// server accepts on its link port (or, when its start lost a race for the
// port, to the server that won), not after the link's back-off; a notice
// says that the server is starting, and, when it cannot be
// started, why (not installed, a port held by another program, any other
// failure). The link keeps trying to connect whatever happens, and a later
// refusal (the server crashed, or was installed meanwhile) starts one again,
// at most every `retryAfter`.
//
// A server that finds its port taken ends at once: when two clients start a
// server at the same moment, one of them loses that way and its client
// connects to the winner. So the port notice is shown only when the connect
// after such an end is refused too.
//
// Thread contract: UI thread only. The start runs on a worker of its own, and
// its outcome is applied on the UI thread.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "platform/worker.h"
#include "source/app_seams.h"
#include "source/server_launcher.h"
#include "source/server_link.h"

namespace vidmora {

class ServerAutostart {
public:
    // Starts a server (on the worker) and calls `listening` there once it
    // accepts on the link port.
    using Starter = std::function<ServerStartOutcome(const UserSettings&, std::function<void()> listening)>;

    // Listens to the link's connect outcomes from now on (the link must
    // outlive this object, which takes the link's hook back when it goes).
    ServerAutostart(ServerLink& link, AppSeams& seams, UserSettings settings, Starter starter = DefaultStarter());
    ~ServerAutostart();
    ServerAutostart(const ServerAutostart&) = delete;
    ServerAutostart& operator=(const ServerAutostart&) = delete;

    std::chrono::milliseconds retryAfter{15000};
    // How many starts were begun (tests, diagnosis).
    int Starts() const { return starts_; }

private:
    static Starter DefaultStarter();
    enum class Shown { kNothing, kStarting, kNotInstalled, kPortInUse, kFailed };
    void OnConnectOutcome(std::optional<LinkConnectFailure> failure);
    void Start();
    void Applied(ServerStartOutcome outcome);
    void Show(Shown what);

    ServerLink& link_;
    AppSeams& seams_;
    UserSettings settings_;
    Starter starter_;
    bool starting_ = false;
    std::optional<std::chrono::steady_clock::time_point> lastStart_;
    std::optional<ServerStartOutcome> lastOutcome_;
    Shown shown_ = Shown::kNothing;
    int starts_ = 0;
    platform::SupersedingWorker worker_;
};

}  // namespace vidmora
