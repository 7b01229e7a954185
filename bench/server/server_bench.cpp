// The companion server under load on loopback:
//   BM_HashAnswers/<gap ms>   answers per second for hash requests from 50
//                             clients at once, each sending its next request
//                             when its answer has arrived; gap 0 measures the
//                             server itself, gap 200 the paced rate clients see
//   BM_MediaFirstByte         time to the first byte of /media with a Range
//                             request on a fresh connection (as the player
//                             makes one)
// Run: build/bench/server/bench_server
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "server/companion_server.h"
#include "server/ids.h"
#include "protocol/wire_protocol.h"

namespace {
namespace fs = std::filesystem;
using vidmora::server::CompanionServer;

constexpr int kClients = 50;

// A library of one film in a temporary folder, removed at the end.
struct BenchLibrary {
    fs::path dir;
    std::string film;
    BenchLibrary() {
        std::string pattern = (fs::temp_directory_path() / "vidmora-bench-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        fs::copy_file(fs::path(VIDMORA_SOURCE_DIR) / "tests/fixtures/clip-sound.mp4", dir / "film.mp4");
        film = vidmora::server::Sha1Hex("film.mp4");
    }
    ~BenchLibrary() { fs::remove_all(dir); }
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

int Connect(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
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
    std::vector<int> sockets;
    for (int i = 0; i < kClients; ++i) sockets.push_back(Connect(server->LinkPort()));
    std::atomic<long> answers{0};
    for (auto _ : state) {
        std::vector<std::thread> clients;
        for (int fd : sockets) {
            clients.emplace_back([&, fd] {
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
    for (int fd : sockets) ::close(fd);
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
    std::string url = server->HttpBase() + "/media/" + library.film;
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
