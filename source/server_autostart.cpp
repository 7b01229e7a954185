#include "source/server_autostart.h"

#include "platform/ui_thread.h"
#include "text/encoding.h"

namespace vidmora {

ServerAutostart::ServerAutostart(ServerLink& link, AppSeams& seams, UserSettings settings, Starter starter)
    : link_(link), seams_(seams), settings_(std::move(settings)), starter_(std::move(starter)) {
    link_.onConnectOutcome = [this](std::optional<LinkConnectFailure> failure) { OnConnectOutcome(failure); };
}

ServerAutostart::~ServerAutostart() {
    link_.onConnectOutcome = nullptr;
    // A start on its way finishes on its own; its outcome is dropped.
    worker_.Stop();
}

ServerAutostart::Starter ServerAutostart::DefaultStarter() {
    return [](const UserSettings& settings, std::function<void()> listening) {
        return StartOwnServer(settings, std::move(listening));
    };
}

void ServerAutostart::OnConnectOutcome(std::optional<LinkConnectFailure> failure) {
    if (!failure) {
        // Connected: whatever was said about starting the server is over.
        if (shown_ != Shown::kNothing) Call(seams_.closeNotice);
        shown_ = Shown::kNothing;
        lastOutcome_.reset();
        lastStart_.reset();
        return;
    }
    if (*failure != LinkConnectFailure::kRefused || !settings_.StartsOwnServer() || starting_) return;
    // The server lost a race for its port, yet nothing answers: another
    // program holds the port.
    if (lastOutcome_ == ServerStartOutcome::kPortInUse) Show(Shown::kPortInUse);
    if (lastStart_ && std::chrono::steady_clock::now() - *lastStart_ < retryAfter) return;
    Start();
}

void ServerAutostart::Start() {
    starting_ = true;
    ++starts_;
    lastStart_ = std::chrono::steady_clock::now();
    if (shown_ == Shown::kNothing) Show(Shown::kStarting);
    worker_.Start([this, starter = starter_, settings = settings_](std::stop_token, platform::Lifetime::Weak job) {
        // The server binds its link port first: the link connects then, and
        // its opening waits for the rest of the server's start.
        auto listening = [this, job] { platform::PostToUi(job, [this] { link_.ConnectNow(); }); };
        const ServerStartOutcome outcome = starter ? starter(settings, listening) : ServerStartOutcome::kFailed;
        // Dropped when this object has gone meanwhile (its worker stops).
        platform::PostToUi(job, [this, outcome] { Applied(outcome); });
    });
}

void ServerAutostart::Applied(ServerStartOutcome outcome) {
    starting_ = false;
    lastOutcome_ = outcome;
    if (outcome == ServerStartOutcome::kNotInstalled) Show(Shown::kNotInstalled);
    if (outcome == ServerStartOutcome::kFailed) Show(Shown::kFailed);
    // Another server won the port: it serves, so the link need not wait
    // (a refused connect now shows the port notice).
    if (outcome == ServerStartOutcome::kPortInUse) link_.ConnectNow();
}

void ServerAutostart::Show(Shown what) {
    if (what == shown_) return;
    shown_ = what;
    const char* text = nullptr;
    switch (what) {
    case Shown::kStarting: text = "正在启动本地服务器…"; break;
    case Shown::kNotInstalled: text = "未安装本地服务器 vidmora-server,请安装后再试"; break;
    case Shown::kPortInUse: text = "本地服务器的端口被其他程序占用,无法启动"; break;
    case Shown::kFailed: text = "本地服务器无法启动,详见其日志 server.log"; break;
    case Shown::kNothing: return;
    }
    Call(seams_.showNotice, Gbk(text));
}

}  // namespace vidmora
