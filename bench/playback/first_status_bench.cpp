// Time to the player's first status line on loopback:
//   client chain  - from the hash request (the play button with a magnet
//                   link) through the server's answer, the redirect request
//                   and the launch, to the first status line;
//   player directly - the same player and options started directly on the media
//                   address.
// Prints both medians and their ratio; what the client adds is the
// difference. Needs an X display (run under xvfb-run).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "platform/display_connection.h"
#include "platform/event_loop.h"
#include "app/client_wiring.h"
#include "base/broken_pipes.h"
#include "playback/play_session.h"
#include "server/companion_server.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

struct Rig {
    vidmora::platform::EventLoop loop;
    std::unique_ptr<vidmora::platform::DisplayConnection> display;
    fs::path library;
    std::unique_ptr<vidmora::server::CompanionServer> server;
    std::unique_ptr<vidmora::ClientWiring> client;
    std::string hash;
    std::string mediaAddress;
    bool statusSeen = false;
    Clock::time_point answerAt, launchAt;
    std::vector<double> toAnswer, toFirstOutput, resolve;
    std::vector<double> chain, direct;  // seconds

    bool Open() {
        display = vidmora::platform::DisplayConnection::Open(loop);
        if (!display) return false;
        library = fs::temp_directory_path() / ("vidmora-bench-" + std::to_string(::getpid()));
        fs::create_directories(library);
        fs::copy_file(fs::path(VIDMORA_SOURCE_DIR) / "tests/fixtures/clip-sound.mp4", library / "clip-sound.mp4",
                      fs::copy_options::overwrite_existing);
        vidmora::server::ServerOptions options;
        options.library = library;
        options.linkPort = 0;
        options.httpPort = 0;
        server = std::make_unique<vidmora::server::CompanionServer>(options);
        std::string error;
        if (!server->Start(&error)) return false;
        hash = server->GetLibrary().Items().at(0).id;
        client = vidmora::ClientWiring::Open({640, 400, "127.0.0.1", server->LinkPort()});
        if (!client) return false;
        client->player().afterOutput = [this](const std::string& block) {
            // A status line: "A:" with sound, "V:" and a number without.
            if (block.find("A:") != std::string::npos || block.find("V:  ") != std::string::npos) statusSeen = true;
        };
        client->Start();
        // Where the chain's time goes: the answer's arrival and the redirect.
        auto play = client->seams.startPlaySession;
        client->seams.startPlaySession = [this, play](int q) {
            answerAt = Clock::now();
            play(q);
        };
        client->player().afterOutput = [this, hook = client->player().afterOutput](const std::string& block) {
            if (launchAt == Clock::time_point{}) launchAt = Clock::now();
            hook(block);
        };
        mediaAddress = vidmora::ResolvePlayAddress(server->HttpBase() + "/play/" + hash + "/1");
        for (int i = 0; i < 10; ++i) {
            const auto start = Clock::now();
            vidmora::ResolvePlayAddress(server->HttpBase() + "/play/" + hash + "/1");
            resolve.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        }
        // Let the home data answer the hello and the server's pause between
        // two answers pass.
        loop.RunUntil([] { return false; }, 400ms);
        return !mediaAddress.empty();
    }
    ~Rig() {
        client.reset();
        if (server) server->Stop();
        fs::remove_all(library);
    }
    // Runs the loop until the first status line; seconds, or -1 on time-out.
    double WaitForStatus(Clock::time_point start) {
        if (!loop.RunUntil([this] { return statusSeen; }, 10s)) return -1;
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
    void Settle() {
        client->player().KillPlayer();
        statusSeen = false;
        launchAt = {};
        loop.RunUntil([] { return false; }, 300ms);  // outlasts the server's answer gap
    }
};

Rig* rig = nullptr;

double RunChain() {
    rig->Settle();
    const auto start = Clock::now();
    rig->client->PlayLink("magnet:?xt=urn:btih:" + rig->hash);
    const double seconds = rig->WaitForStatus(start);
    if (seconds >= 0) {
        rig->toAnswer.push_back(std::chrono::duration<double>(rig->answerAt - start).count());
        rig->toFirstOutput.push_back(std::chrono::duration<double>(rig->launchAt - start).count());
    }
    return seconds;
}

double RunDirect() {
    rig->Settle();
    const auto start = Clock::now();
    rig->client->player().LaunchPlayer(rig->mediaAddress, rig->client->VideoPanelId());
    return rig->WaitForStatus(start);
}

// The two kinds alternate, one of each per iteration, so that both see the
// same load on the machine. The iteration time is the chain's.
void ChainThenDirect(benchmark::State& state) {
    for (auto _ : state) {
        const double chain = RunChain();
        const double direct = RunDirect();
        if (chain < 0 || direct < 0) {
            state.SkipWithError("no status line");
            break;
        }
        state.SetIterationTime(chain);
        rig->chain.push_back(chain);
        rig->direct.push_back(direct);
    }
}

BENCHMARK(ChainThenDirect)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    vidmora::IgnoreBrokenPipes();
    benchmark::Initialize(&argc, argv);
    Rig r;
    if (!r.Open()) {
        std::fputs("bench_playback_first_status: needs an X display and the fixture clip\n", stderr);
        return 1;
    }
    rig = &r;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double chain = Median(r.chain), direct = Median(r.direct);
    if (chain > 0 && direct > 0)
        std::printf("median to first status line: client chain %.1f ms, player directly %.1f ms, "
                    "ratio %.2f, the client adds %.1f ms\n",
                    chain * 1000, direct * 1000, chain / direct, (chain - direct) * 1000);
    std::printf("client chain medians: answer arrived %.1f ms, redirect request %.1f ms, first player output %.1f ms\n",
                Median(r.toAnswer) * 1000, Median(r.resolve) * 1000, Median(r.toFirstOutput) * 1000);
    rig = nullptr;
    return 0;
}
