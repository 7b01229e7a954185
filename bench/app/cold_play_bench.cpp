// First play on a cold machine: what the user waits for from the client's
// start with a link (as the desktop's opener starts it) to the player's
// first status line, when no server runs and the client starts
// vidmora-server itself, against the same with a server already running.
//
// Each run has a user of its own: a fresh home with its own XDG folders, a
// film in the library folder a started server serves (the link is its
// magnet link), no settings file. The real main window is built, the start
// link is handed to it, and the UI loop runs until the player prints its
// first status line. In the "running" runs the bench starts the same server
// program with the same arguments first and waits until it accepts on the
// link port. The two kinds alternate, one of each per iteration, so both see
// the same load; every server is ended after its run.
//
// vidmora-server comes from the build tree ($PATH leads there). The bench
// runs in a network and PID namespace of its own, so the fixed ports touch
// nothing outside and nothing it starts outlives it. Needs an X display:
//   xvfb-run -a build/bench/app/bench_app_cold_play
// Target: the cold first play at most 300 ms longer than the warm one.
// COLD_PLAY_TRACE=1 prints each run's notices with their times.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "app/settings_file.h"
#include "app/start_link.h"
#include "base/broken_pipes.h"
#include "platform/display_connection.h"
#include "platform/event_loop.h"
#include "platform/process.h"
#include "platform/tcp_client.h"
#include "server/ids.h"
#include "source/builtin_settings.h"
#include "source/server_launcher.h"
#include "text/encoding.h"
#include "toolkit/core/resources.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr const char* kFilm = "clip-sound.mp4";
constexpr const char* kInNamespace = "VIDMORA_COLD_PLAY_NAMESPACE";

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

bool Accepts(std::uint16_t port) {
    return static_cast<bool>(
        vidmora::platform::TcpClient::ConnectSocket(vidmora::settings::kServerAddress, port, 200ms));
}

// Every vidmora-server of this namespace (only ours live here).
std::vector<pid_t> Servers() {
    std::vector<pid_t> pids;
    for (const auto& p : vidmora::platform::RunningProcesses())
        if (p.exe_name == vidmora::kServerProgramName) pids.push_back(p.pid);
    return pids;
}

// Ends every server and waits until they are gone and the ports are free.
bool EndServers() {
    for (pid_t pid : Servers()) ::kill(pid, SIGTERM);
    const auto deadline = Clock::now() + 10s;
    while (Clock::now() < deadline) {
        if (Servers().empty() && !Accepts(vidmora::settings::kServerPort)) return true;
        std::this_thread::sleep_for(20ms);
    }
    for (pid_t pid : Servers()) ::kill(pid, SIGKILL);
    return false;
}

struct Rig {
    vidmora::platform::EventLoop loop;
    std::unique_ptr<vidmora::platform::DisplayConnection> display;
    fs::path scratch;
    int runNumber = 0;
    std::string magnet;
    std::vector<double> cold, warm;  // milliseconds

    bool Open() {
        display = vidmora::platform::DisplayConnection::Open(loop);
        if (!display) return false;
        vidmora::toolkit::ToolkitStartup();
        scratch = fs::temp_directory_path() / ("vidmora-cold-play-" + std::to_string(::getpid()));
        fs::create_directories(scratch);
        // The library item's id is the SHA-1 of its path in the library.
        magnet = "magnet:?xt=urn:btih:" + vidmora::server::Sha1Hex(kFilm);
        return true;
    }
    ~Rig() {
        EndServers();
        std::error_code ignored;
        fs::remove_all(scratch, ignored);
    }

    // A new user: a home and XDG folders of its own, the film in its library.
    void FreshUser() {
        const fs::path home = scratch / ("user-" + std::to_string(++runNumber));
        const auto set = [](const char* name, const fs::path& value) { ::setenv(name, value.c_str(), 1); };
        set("HOME", home);
        set("XDG_CONFIG_HOME", home / ".config");
        set("XDG_DATA_HOME", home / ".local/share");
        set("XDG_STATE_HOME", home / ".local/state");
        set("XDG_CACHE_HOME", home / ".cache");
        const fs::path library = home / ".local/share/vidmora/library";
        fs::create_directories(library);
        fs::copy_file(fs::path(VIDMORA_SOURCE_DIR) / "tests/fixtures" / kFilm, library / kFilm);
        vidmora::app::ApplyUserSettings();
    }

    // The server the client would start, started by the bench; true once it
    // accepts on the link port.
    bool StartServerFirst() {
        const auto program = vidmora::FindServerProgram({}, std::getenv("PATH"));
        if (!program) return false;
        const auto argv = vidmora::ServerStartArgv(*program, vidmora::StartedServerFolders(), vidmora::Settings());
        if (vidmora::LaunchServer(argv, 0ms) != vidmora::ServerStartOutcome::kRunning) return false;
        const auto deadline = Clock::now() + 10s;
        while (!Accepts(vidmora::settings::kServerPort)) {
            if (Clock::now() > deadline) return false;
            std::this_thread::sleep_for(20ms);
        }
        // Running a while, as a server the user started earlier would be.
        std::this_thread::sleep_for(500ms);
        return true;
    }

    // One first play: ms from the client's start to the first status line,
    // or -1.
    double FirstPlay() {
        bool statusSeen = false;
        const auto start = Clock::now();
        vidmora::app::MainWindow::Options options;
        options.startOwnServer = true;
        auto window = vidmora::app::MainWindow::Create(options);
        if (!window) return -1;
        window->player().afterOutput = [&statusSeen, hook = window->player().afterOutput](const std::string& block) {
            // A status line: "A:" with sound, "V:" and a number without.
            if (block.find("A:") != std::string::npos || block.find("V:  ") != std::string::npos) statusSeen = true;
            if (hook) hook(block);
        };
        if (std::getenv("COLD_PLAY_TRACE")) {
            window->seams.showNotice = [start, show = window->seams.showNotice](const vidmora::Text& t) {
                std::fprintf(stderr, "%6.0f ms notice %s\n", Ms(Clock::now() - start), vidmora::GbkToUtf8(t).c_str());
                if (show) show(t);
            };
        }
        loop.Post([&] { vidmora::app::OpenStartLink(*window, magnet); });
        const bool seen = loop.RunUntil([&] { return statusSeen; }, 30s);
        const double ms = Ms(Clock::now() - start);
        window.reset();
        // The window's own clean-up (the player's end) runs on the loop.
        loop.RunUntil([] { return false; }, 200ms);
        return seen ? ms : -1;
    }
};

Rig* rig = nullptr;

void ColdThenRunning(benchmark::State& state) {
    for (auto _ : state) {
        rig->FreshUser();
        const double cold = rig->FirstPlay();
        const bool coldServerStarted = !Servers().empty();
        EndServers();
        rig->FreshUser();
        const bool started = rig->StartServerFirst();
        const double warm = started ? rig->FirstPlay() : -1;
        EndServers();
        if (cold < 0 || warm < 0 || !coldServerStarted) {
            state.SkipWithError(!started ? "the server did not start"
                                : !coldServerStarted ? "the client started no server"
                                                     : "no status line");
            break;
        }
        state.SetIterationTime(cold / 1000);
        rig->cold.push_back(cold);
        rig->warm.push_back(warm);
    }
}

BENCHMARK(ColdThenRunning)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::string List(const std::vector<double>& v) {
    std::string s;
    for (double x : v) s += (s.empty() ? "" : " ") + std::to_string(static_cast<int>(x));
    return s;
}

// Runs this program again inside new network and PID namespaces (a user
// namespace too when not root), with the loopback up and the build tree's
// server first on $PATH.
int RunInNamespace(int argc, char** argv) {
    ::setenv(kInNamespace, "1", 1);
    const std::string path = std::string(VIDMORA_BINARY_DIR "/server:") + (std::getenv("PATH") ? std::getenv("PATH") : "");
    ::setenv("PATH", path.c_str(), 1);
    std::vector<std::string> args = {"unshare"};
    if (::geteuid() != 0) args.push_back("-r");
    for (const char* a : {"-n", "-p", "-f", "--mount-proc", "sh", "-c", "ip link set lo up && \"$0\" \"$@\""})
        args.push_back(a);
    args.push_back(fs::read_symlink("/proc/self/exe").string());
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    std::vector<char*> raw;
    for (std::string& a : args) raw.push_back(a.data());
    raw.push_back(nullptr);
    ::execvp("unshare", raw.data());
    std::perror("bench_app_cold_play: unshare");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv(kInNamespace)) return RunInNamespace(argc, argv);
    vidmora::IgnoreBrokenPipes();
    benchmark::Initialize(&argc, argv);
    Rig r;
    if (!r.Open()) {
        std::fputs("bench_app_cold_play: needs an X display\n", stderr);
        return 1;
    }
    if (!Servers().empty() || Accepts(vidmora::settings::kServerPort)) {
        std::fputs("bench_app_cold_play: a server runs already\n", stderr);
        return 1;
    }
    rig = &r;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double cold = Median(r.cold), warm = Median(r.warm);
    if (!r.cold.empty())
        std::printf("median from the client's start with a link to the first status line:\n"
                    "  no server running (the client starts it)  %.0f ms   (runs: %s)\n"
                    "  a server running already                  %.0f ms   (runs: %s)\n"
                    "  the cold start adds                       %.0f ms   (target: at most 300)\n",
                    cold, List(r.cold).c_str(), warm, List(r.warm).c_str(), cold - warm);
    rig = nullptr;
    return 0;
}
