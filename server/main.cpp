// vidmora-server: the companion proxy server of the Vidmora client.
//
//   vidmora-server --library DIR [options]     serve DIR
//   vidmora-server make-torrent CONTENT OUT    write a torrent for CONTENT
#include <arpa/inet.h>
#include <signal.h>

#include <charconv>
#include <chrono>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/broken_pipes.h"
#include "base/xdg_dirs.h"
#include "server/log_file.h"
#include "server/companion_server.h"
#include "server/torrent_maker.h"

namespace {

// The usage text is printed on --help to standard output, and to standard error for bad or missing
// options and for a wrong make-torrent argument count.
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
    "  --quiet             log only warnings and errors\n"
    "  --log-file FILE     write the log to FILE instead of standard error;\n"
    "                      beyond 1 MiB it moves to FILE.1 and starts again\n"
    "  --exit-when-idle MIN  end after MIN minutes (fractions allowed) with no\n"
    "                      client on the link and no HTTP connection (nothing\n"
    "                      streaming); without it the server runs until stopped\n"
    "\n"
    "Exit codes: 0 stopped or idle, 1 cannot start, 2 bad options, 3 a port is\n"
    "already in use (another server runs: it serves instead).\n"
    "\n"
    "The server link's opening: a client proves the user's secret before its\n"
    "first request and the server proves it back; anything else is closed.\n"
    "  --secret-file PATH  the secret to prove (default\n"
    "                      $XDG_CONFIG_HOME/vidmora/link-secret, made when\n"
    "                      missing; for a server on another machine, copy the\n"
    "                      user's file there, mode 0600)\n"
    "  --no-secret         the plain link without the opening, for clients\n"
    "                      that do not know it and for checks of the bare\n"
    "                      protocol; any local program and web page can then\n"
    "                      use the server link (only with a loopback --address)\n"
    "\n"
    "Indexers: both search sites list, after the library's own finds, what\n"
    "Torznab indexers (Jackett, Prowlarr) find for the keyword.\n"
    "  --torznab URL          an indexer's Torznab address; repeatable\n"
    "  --torznab-key KEY      the API key of the --torznab given before it\n"
    "  --torznab-key-env NAME the same, read from the environment variable NAME\n"
    "                         (a command line is visible to every local user)\n"
    "  --torznab-timeout S    how long one indexer may take to answer (default 10)\n"
    "\n"
    "Streaming: a hash the library does not hold is looked up in its swarm (DHT\n"
    "and trackers); once its metadata arrives the client gets a play answer or\n"
    "the list of its videos, which are sent while their pieces arrive, the\n"
    "pieces under the player's read first.\n"
    "  --no-streaming         serve the library only\n"
    "  --cache DIR            where streamed torrents, their resume data and the\n"
    "                         session state are kept (default\n"
    "                         $XDG_CACHE_HOME/vidmora-server, else\n"
    "                         ~/.cache/vidmora-server)\n"
    "  --cache-size MB        cap of the cache; the least recently played\n"
    "                         torrents go first (default 4096)\n"
    "  --tracker URL          a tracker to ask for peers; repeatable; given once,\n"
    "                         it replaces the built-in list of public trackers\n"
    "  --no-dht               find peers through the trackers only\n"
    "  --peer-port P          the port peers connect to (default 6881; 0 picks one)\n"
    "  --metadata-timeout S   how long a request waits for a torrent's metadata\n"
    "                         before it gets the empty list (default 30)\n"
    "  --stall-timeout S      a read that gets no piece for this long ends with\n"
    "                         an error (default 30)\n"
    "  --idle-pause MIN       an unread torrent is paused after (default 10)\n"
    "  --idle-remove MIN      and leaves the session after (default 60; its\n"
    "                         files stay in the cache)\n"
    "  --upload-rate KB       upload limit in KiB a second (default 0: none)\n"
    "  --upload-slots N       peers uploaded to at once (default 4)\n"
    "  --log-every S          how often the log reports peers, rates and the\n"
    "                         pieces ahead of each reader (default 10)\n";

// The exit code of a server that finds a port taken: a client that started
// two servers at once tells the quiet loser from a failure by it.
constexpr int kExitPortInUse = 3;

// Falls back to a folder under the system temporary directory when no cache base directory can be
// found.
std::filesystem::path DefaultCache() {
    std::filesystem::path base = vidmora::xdg::BaseDir(vidmora::xdg::Kind::kCache);
    if (base.empty()) return std::filesystem::temp_directory_path() / "vidmora-server-cache";
    return base / "vidmora-server";
}

// Guards only the standard-error path. LogFile takes its own lock, so lines going to the file
// never touch this mutex.
std::mutex log_mutex;
// Set once before any thread logs: then every line goes to the file.
std::unique_ptr<vidmora::server::LogFile> log_file;

// When the log file could not be opened, log_file stays null and every line goes to standard error
// with the program prefix.
void LogLine(const std::string& line) {
    if (log_file) {
        log_file->Write(line);
        return;
    }
    std::lock_guard lock(log_mutex);
    std::cerr << "vidmora-server: " << line << '\n';
}

// Accepts only a whole decimal integer within [low, high]. "80x", an empty value, or "70000" for a
// port all fail, and a failure sends the caller to the unknown-option branch.
bool Number(std::string_view text, long long low, long long high, long long& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

// A number of minutes, fractions allowed (tests wait seconds): above zero and
// at most 100000.
bool Minutes(std::string_view text, double& value) {
    // Uses the same whole-text rule as Number, but for a double. "0.05" passes as three seconds'
    // worth of minutes, while "0" or "-1" fail.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value > 0 && value <= 100'000;
}

// Whether the link listens on loopback only (the one place --no-secret is
// allowed: other machines never reach it).
bool IsLoopbackAddress(const std::string& address) {
    // Only the exact name "localhost" counts; other host names are never resolved here.
    if (address == "localhost") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    // For IPv6 only ::1 qualifies. An address that parses as neither family, including an empty
    // one, is not loopback.
    return inet_pton(AF_INET6, address.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// Expects exactly program, "make-torrent", CONTENT and OUTPUT. On success it prints the value
// MakeTorrent returned to standard output. On failure it logs the error and exits 1.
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
    // The subcommand is recognised only as the first argument, before any option parsing.
    if (argc >= 2 && std::string_view(argv[1]) == "make-torrent") return MakeTorrentCommand(argc, argv);

    vidmora::server::ServerOptions options;
    vidmora::server::TorrentStreamOptions streams;
    // The default cache is set before parsing so that --cache can override it.
    streams.cache = DefaultCache();
    bool streaming = true;
    bool trackers_given = false;
    bool quiet = false;
    vidmora::server::TorznabOptions torznab;
    std::filesystem::path log_path;
    // Nothing: run until stopped.
    std::optional<std::chrono::milliseconds> exit_when_idle;
    bool secret = true;
    std::filesystem::path secret_file;
    // Repeated options overwrite earlier values, except --tracker and --torznab, which accumulate
    // in order.
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // Consumes the next argument by advancing i. At the end of the list it returns an empty
        // view, which the number checks then reject.
        auto value = [&]() -> std::string_view {
            if (i + 1 >= argc) return {};
            return argv[++i];
        };
        // n and minutes are fresh on every pass. A branch only reads them after its own parse
        // succeeds.
        long long n = 0;
        double minutes = 0;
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
        } else if (arg == "--no-streaming") {
            streaming = false;
        } else if (arg == "--cache") {
            streams.cache = std::string(value());
        } else if (arg == "--cache-size" && Number(value(), 1, 1ll << 30, n)) {
            // Converts MiB to bytes. For example, 4096 << 20 gives 4294967296. The upper bound
            // 2^30 shifted by 20 still fits in 64 bits.
            streams.cacheCap = static_cast<std::uint64_t>(n) << 20;
        } else if (arg == "--tracker") {
            std::string_view url = value();
            if (url.empty()) {
                std::fputs(kUsage, stderr);
                return 2;
            }
            trackers_given = true;
            streams.trackers.emplace_back(url);
        } else if (arg == "--no-dht") {
            streams.dht = false;
        } else if (arg == "--peer-port" && Number(value(), 0, 65535, n)) {
            streams.peerInterfaces = "0.0.0.0:" + std::to_string(n) + ",[::]:" + std::to_string(n);
        } else if (arg == "--metadata-timeout" && Number(value(), 1, 3600, n)) {
            streams.metadataTimeout = std::chrono::seconds(n);
        } else if (arg == "--stall-timeout" && Number(value(), 1, 3600, n)) {
            streams.stallTimeout = std::chrono::seconds(n);
        } else if (arg == "--idle-pause" && Number(value(), 1, 100'000, n)) {
            streams.idlePause = std::chrono::minutes(n);
        } else if (arg == "--idle-remove" && Number(value(), 1, 100'000, n)) {
            streams.idleRemove = std::chrono::minutes(n);
        } else if (arg == "--upload-rate" && Number(value(), 0, 1'000'000, n)) {
            // KiB to bytes. The maximum, 1000000 × 1024, still fits in an int.
            streams.uploadRate = static_cast<int>(n * 1024);
        } else if (arg == "--upload-slots" && Number(value(), 0, 1000, n)) {
            streams.uploadSlots = static_cast<int>(n);
        } else if (arg == "--log-every" && Number(value(), 1, 3600, n)) {
            streams.logEvery = std::chrono::seconds(n);
        } else if (arg == "--torznab") {
            std::string_view url = value();
            if (url.empty()) {
                std::fputs(kUsage, stderr);
                return 2;
            }
            torznab.indexers.push_back({std::string(url), ""});
        } else if (arg == "--torznab-key" && !torznab.indexers.empty()) {
            torznab.indexers.back().key = std::string(value());
        } else if (arg == "--torznab-key-env" && !torznab.indexers.empty()) {
            const std::string name(value());
            // An empty variable name is treated like an unset variable, so both end with exit code
            // 2 and the name in the message.
            const char* key = name.empty() ? nullptr : std::getenv(name.c_str());
            if (!key) {
                std::fprintf(stderr, "vidmora-server: --torznab-key-env: the variable \"%s\" is not set\n", name.c_str());
                return 2;
            }
            torznab.indexers.back().key = key;
        } else if (arg == "--torznab-timeout" && Number(value(), 1, 600, n)) {
            torznab.limits.time = std::chrono::seconds(n);
        } else if (arg == "--log-file") {
            log_path = std::string(value());
            if (log_path.empty()) {
                std::fputs(kUsage, stderr);
                return 2;
            }
        } else if (arg == "--exit-when-idle" && Minutes(value(), minutes)) {
            // Minutes become milliseconds, truncated. For example, 0.05 × 60000 = 3000 ms, and the
            // maximum of 100000 minutes gives 6000000000 ms.
            exit_when_idle = std::chrono::milliseconds(static_cast<long long>(minutes * 60'000));
        } else if (arg == "--secret-file") {
            secret_file = std::string(value());
            if (secret_file.empty()) {
                std::fputs(kUsage, stderr);
                return 2;
            }
        } else if (arg == "--no-secret") {
            secret = false;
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
    // --library is the only required option. It is also left empty when it was the last argument
    // with no value.
    if (options.library.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (!log_path.empty()) {
        log_file = vidmora::server::LogFile::Open(log_path);
        // Failing to open the log file only warns. The server still starts and logs to standard
        // error.
        if (!log_file) std::fprintf(stderr, "vidmora-server: cannot write the log file %s\n", log_path.c_str());
}
    // --secret-file with --no-secret is refused even on loopback. The message depends on which of
    // the two conditions tripped.
    if (!secret && (!secret_file.empty() || !IsLoopbackAddress(options.linkAddress))) {
        std::fputs(secret_file.empty()
                       ? "vidmora-server: --no-secret is only allowed with a loopback --address\n"
                       : "vidmora-server: --no-secret and --secret-file contradict each other\n",
                   stderr);
        return 2;
    }
    if (secret) {
        // A file named by the user must exist; the default one is made by
        // whichever of the client and the server starts first.
        vidmora::wire::LinkSecretResult loaded = secret_file.empty()
                                                     ? vidmora::wire::LoadOrMakeLinkSecret(vidmora::wire::DefaultLinkSecretPath())
                                                     : vidmora::wire::ReadLinkSecret(secret_file);
        // Whether the secret came from the default file or a named one, a failure exits 1 with the
        // reason logged.
        if (!loaded.secret) {
            LogLine(loaded.error);
            return 1;
        }
        options.linkSecret = loaded.secret;
    } else {
        LogLine("the server link runs without its opening (--no-secret): any local program may use it");
    }
    // quiet is captured by value. When it is set, only lines starting with "library: " are passed
    // on, and every other line is dropped.
    options.log = [quiet](const std::string& line) {
        if (!quiet || line.starts_with("library: ")) LogLine(line);
    };
    if (!torznab.indexers.empty()) options.torznab = torznab;
    if (streaming) {
        // Given --tracker options replace the built-in list. Stream settings reach the server only
        // when streaming is on, so --no-streaming makes every streaming option inert.
        if (!trackers_given) streams.trackers = vidmora::server::DefaultTrackers();
        options.streams = streams;
    }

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
    // A taken port exits with code 3 instead of 1, so a client that raced another server can tell
    // the two outcomes apart.
    if (!server.Start(&error)) {
        if (server.PortInUse()) {
            LogLine(error + " (another server serves; this one ends)");
            return kExitPortInUse;
        }
        LogLine(error);
        return 1;
    }
    if (!exit_when_idle) {
        int received = 0;
        // Blocks until SIGINT or SIGTERM arrives. Because those signals are blocked everywhere,
        // neither can kill the process before Stop runs.
        sigwait(&stop_signals, &received);
        LogLine("stopping");
    } else {
        // Looks four times a second whether anyone uses the server; the idle
        // time counts from the last look that found someone (or the start).
        using Clock = std::chrono::steady_clock;
        Clock::time_point last_busy = Clock::now();
        // sigtimedwait returns the signal number when a stop signal is pending, or −1 after the
        // 250 ms timeout, in which case the idle check follows.
        const timespec look{0, 250'000'000};
        for (;;) {
            if (sigtimedwait(&stop_signals, nullptr, &look) >= 0) {
                LogLine("stopping");
                break;
            }
            if (!server.Idle()) last_busy = Clock::now();
            else if (Clock::now() - last_busy >= *exit_when_idle) {
                LogLine("idle: no client and nothing streaming; stopping");
                break;
            }
        }
    }
    // Both the signal path and the idle path reach Stop before exit 0. The earlier returns happen
    // before the server started or after Start failed.
    server.Stop();
    return 0;
}
