// The companion server under load on loopback:
//   BM_HashAnswers/<gap ms>   answers per second for hash requests from 50
//                             clients at once, each sending its next request
//                             when its answer has arrived; gap 0 measures the
//                             server itself, gap 200 the paced rate clients see
//   BM_MediaFirstByte         time to the first byte of /media with a Range
//                             request on a fresh connection (as the player
//                             makes one)
// Run: build/bench/server/bench_server
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "server/companion_server.h"
#include "server/ids.h"
#include "tests/support/loopback.h"
#include "tests/support/temp_dir.h"
#include "protocol/wire_protocol.h"

namespace {
namespace fs = std::filesystem;
using vidmora::server::CompanionServer;

constexpr int kClients = 50;

// A library of one film in a temporary folder, removed at the end.
struct BenchLibrary {
    vidmora::testing::TempDir folder{"vidmora-bench"};
    fs::path dir = folder.path();
    std::string film = vidmora::server::Sha1Hex("film.mp4");
    BenchLibrary() {
        fs::copy_file(fs::path(VIDMORA_SOURCE_DIR) / "tests/fixtures/clip-sound.mp4", dir / "film.mp4");
    }
};

std::unique_ptr<CompanionServer> Start(const BenchLibrary& library, int gap_ms) {
    vidmora::server::ServerOptions options;
    options.library = library.dir;
    options.linkPort = 0;
    options.httpPort = 0;
    options.messageGap = std::chrono::milliseconds(gap_ms);
    auto server = std::make_unique<CompanionServer>(options);
    std::string error;
    if (!server->Start(&error)) return nullptr;
    return server;
}

void BM_HashAnswers(benchmark::State& state) {
    BenchLibrary library;
    int gap = static_cast<int>(state.range(0));
    auto server = Start(library, gap);
    if (!server) {
        state.SkipWithError("server did not start");
        return;
    }
    const int rounds = gap == 0 ? 200 : 3;
    const std::string request = "vidmora:" + library.film;
    std::vector<vidmora::UniqueFd> connections;
    for (int i = 0; i < kClients; ++i) connections.push_back(vidmora::testing::ConnectToLoopback(server->LinkPort()));
    std::atomic<long> answers{0};
    for (auto _ : state) {
        std::vector<std::thread> clients;
        for (const auto& connection : connections) {
            clients.emplace_back([&, fd = connection.get()] {
                char buffer[4096];
                for (int r = 0; r < rounds; ++r) {
                    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) <= 0) return;
                    if (::recv(fd, buffer, sizeof buffer, 0) <= 0) return;
                    answers.fetch_add(1, std::memory_order_relaxed);
                }
            });
        }
        for (auto& t : clients) t.join();
    }
    state.SetItemsProcessed(answers.load());
    state.counters["clients"] = kClients;
}
BENCHMARK(BM_HashAnswers)->Arg(0)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_MediaFirstByte(benchmark::State& state) {
    BenchLibrary library;
    auto server = Start(library, 200);
    if (!server) {
        state.SkipWithError("server did not start");
        return;
    }
    // The address a play answer leads to, with its key.
    std::string url = server->HttpBase() + server->Signer().SignedPath("/media/" + library.film);
    for (auto _ : state) {
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_RANGE, "50000-");
        // Stop after the first piece: only the time to it matters.
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t, size_t, void*) -> size_t { return 0; });
        curl_easy_perform(curl);
        double first_byte = 0;
        curl_easy_getinfo(curl, CURLINFO_STARTTRANSFER_TIME, &first_byte);
        curl_easy_cleanup(curl);
        state.SetIterationTime(first_byte);
    }
}
BENCHMARK(BM_MediaFirstByte)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(500);

}  // namespace

BENCHMARK_MAIN();
