// vidmora-server: the companion proxy server of the Vidmora client.
//
//   vidmora-server --library DIR [options]     serve DIR
//   vidmora-server make-torrent CONTENT OUT    write a torrent for CONTENT
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>

#include "base/broken_pipes.h"
#include "server/companion_server.h"
#include "server/torrent_maker.h"

namespace {

constexpr const char* kUsage =
    "usage: vidmora-server --library DIR [options]\n"
    "       vidmora-server make-torrent CONTENT OUTPUT.torrent\n"
    "options:\n"
    "  --address A         server link address (default 127.0.0.1)\n"
    "  --port P            server link port (default 7209; 0 picks one)\n"
    "  --http-address A    HTTP address (default 127.0.0.1)\n"
    "  --http-port P       HTTP port (default 7210; 0 picks one)\n"
    "  --public-host H     host named in play and banner addresses\n"
    "                      (default: the HTTP address)\n"
    "  --message-gap MS    pause between two answers to one client (default 200)\n"
    "  --quiet             log only warnings and errors\n";

std::mutex log_mutex;

void LogLine(const std::string& line) {
    std::lock_guard lock(log_mutex);
    std::cerr << "vidmora-server: " << line << '\n';
}

bool Number(std::string_view text, long long low, long long high, long long& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

int MakeTorrentCommand(int argc, char** argv) {
    if (argc != 4) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string error;
    auto hash = vidmora::server::MakeTorrent(argv[2], argv[3], &error);
    if (!hash) {
        LogLine(error);
        return 1;
    }
    std::printf("%s\n", hash->c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string_view(argv[1]) == "make-torrent") return MakeTorrentCommand(argc, argv);

    vidmora::server::ServerOptions options;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        auto value = [&]() -> std::string_view {
            if (i + 1 >= argc) return {};
            return argv[++i];
        };
        long long n = 0;
        if (arg == "--library") {
            options.library = std::string(value());
        } else if (arg == "--address") {
            options.linkAddress = std::string(value());
        } else if (arg == "--port" && Number(value(), 0, 65535, n)) {
            options.linkPort = static_cast<std::uint16_t>(n);
        } else if (arg == "--http-address") {
            options.httpAddress = std::string(value());
        } else if (arg == "--http-port" && Number(value(), 0, 65535, n)) {
            options.httpPort = static_cast<std::uint16_t>(n);
        } else if (arg == "--public-host") {
            options.publicHost = std::string(value());
        } else if (arg == "--message-gap" && Number(value(), 0, 10'000, n)) {
            options.messageGap = std::chrono::milliseconds(n);
        } else if (arg == "--quiet") {
            quiet = true;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            std::fprintf(stderr, "vidmora-server: cannot read the option \"%s\" (or its value)\n%s",
                         std::string(arg).c_str(), kUsage);
            return 2;
        }
    }
    if (options.library.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    options.log = [quiet](const std::string& line) {
        if (!quiet || line.starts_with("library: ")) LogLine(line);
    };

    // A client that goes away mid-write must not end the server; SIGINT and
    // SIGTERM are taken by sigwait below, so every thread started later
    // inherits them blocked.
    vidmora::IgnoreBrokenPipes();
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    vidmora::server::CompanionServer server(options);
    std::string error;
    if (!server.Start(&error)) {
        LogLine(error);
        return 1;
    }
    int received = 0;
    sigwait(&stop_signals, &received);
    LogLine("stopping");
    server.Stop();
    return 0;
}
