// A swarm for end-to-end tests, run inside the test's namespace: a tracker
// on loopback and a seeder of torrents made from the files given. Prints
//   tracker <announce address>
//   hash <info-hash> <file>        (one line per file)
//   ready
// and seeds until SIGTERM or SIGINT. Nobody is told the seeder's address:
// the server under test finds it by announcing to the tracker.
//
//   swarm_helper [--rate KB] WORK_DIR FILE...   (--rate: the seeder's upload limit)
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <filesystem>

#include "tests/server/test_swarm.h"
#include "tests/support/stop_signals.h"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    using namespace vidmora::server::test;
    int rate = 0;
    if (argc >= 3 && std::string(argv[1]) == "--rate") {
        rate = std::atoi(argv[2]) * 1024;
        argv += 2;
        argc -= 2;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: swarm_helper [--rate KB] WORK_DIR FILE...\n");
        return 2;
    }
    const vidmora::testing::StopSignals stop;

    const fs::path work = argv[1];
    fs::create_directories(work / "content");
    Tracker tracker;
    Seeder seeder(rate);
    std::printf("tracker %s\n", tracker.AnnounceUrl().c_str());
    for (int i = 2; i < argc; ++i) {
        const fs::path file = fs::absolute(argv[i]);
        const fs::path copy = work / "content" / file.filename();
        fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
        MadeTorrent made = MakeTestTorrent(copy, work / (file.filename().string() + ".torrent"),
                                           tracker.AnnounceUrl());
        seeder.Seed(made, work / "content");
        std::printf("hash %s %s\n", made.hash.c_str(), file.filename().c_str());
    }
    if (!seeder.WaitUntilSeeding()) {
        std::fprintf(stderr, "swarm_helper: the seeder did not get ready\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    stop.Wait();
    return 0;
}
