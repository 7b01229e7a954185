#include "tools/playback_commands.h"

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#include "platform/display_connection.h"
#include "platform/event_loop.h"
#include "app/client_wiring.h"
#include "text/gbk_text.h"
#include "source/link_input.h"
#include "source/server_link.h"
#include "source/tcp_link_transport.h"
#include "text/encoding.h"

namespace vidmora::cli {

namespace {

using namespace std::chrono_literals;

int Fail(const char* usage) {
    std::fprintf(stderr, "usage: vidmora-cli %s\n", usage);
    return 2;
}

void Say(const std::string& utf8) {
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool ParseNumber(const char* text, long& out) {
    char* end = nullptr;
    out = std::strtol(text, &end, 10);
    return end && *end == '\0' && end != text;
}

constexpr const char* kPlayUsage =
    "play LINK|FILE.torrent [--quality N] [--seconds S] [--row N] [--until-position P]";

// Whether a play has gone far enough to end early: its length is known and
// its position has reached the goal. A new player shows the position of the
// one before it until its own first status line, so a play counts only once
// its own position has been seen below the goal.
class PositionGoal {
public:
    explicit PositionGoal(long seconds) : seconds_(seconds) {}

    // Called whenever the state may have changed.
    void Observe(pid_t player, long long position) {
        if (player != player_) {
            player_ = player;
            seenBelow_ = false;
        }
        if (position < seconds_) seenBelow_ = true;
    }
    // Plays from now on count; the one running now does not (the first file
    // of a list, before the row the caller asked for).
    void OnlyLaterPlays() { skipped_ = player_; }

    bool Reached(const PlayerState& s) const {
        return seconds_ > 0 && player_ > 0 && player_ != skipped_ && seenBelow_ && !s.lengthText.empty() &&
               s.positionSeconds >= seconds_;
    }

private:
    long seconds_;
    pid_t player_ = -1;
    pid_t skipped_ = -1;
    bool seenBelow_ = false;
};

}  // namespace

int InfohashCommand(std::span<char* const> args) {
    if (args.size() != 1) return Fail("infohash FILE");
    // Nothing is printed for a file that is no readable torrent.
    const std::string hash = ReadTorrentInfoHash(args[0]);
    if (!hash.empty()) Say(hash);
    return 0;
}

int ServerRequestCommand(std::span<char* const> args) {
    constexpr const char* kUsage = "server-request [--no-secret] [--idle MS] TEXT";
    // --no-secret talks to a server run with --no-secret (the bare protocol).
    // --idle MS sends the request MS after the hello's answer, as a client
    // does that has been running for a while, and tells on standard error
    // when it went out ("request sent S", the monotonic clock in seconds), so
    // that a benchmark times the answer and not this tool's own start.
    bool plain = false;
    long idle = -1;
    for (; !args.empty() && std::string_view(args[0]).starts_with("--"); args = args.subspan(1)) {
        if (std::string_view(args[0]) == "--no-secret") {
            plain = true;
        } else if (std::string_view(args[0]) == "--idle" && args.size() >= 2 && ParseNumber(args[1], idle) &&
                   idle >= 0) {
            args = args.subspan(1);
        } else {
            return Fail(kUsage);
        }
    }
    if (args.size() != 1) return Fail(kUsage);
    platform::EventLoop loop;
    AppSeams seams;
    bool failed = false;
    seams.showNotice = [&](const Text& t) {
        std::fprintf(stderr, "%s\n", GbkToUtf8(t).c_str());
        failed = true;
    };
    ServerLink link;
    // Every client sends the hello first; the server answers it with the home
    // data. A request other than the hello goes out after that answer (or
    // after a short wait), and the next arrival is its answer.
    const Text request = Utf8ToGbkText(args[0]);
    const bool helloOnly = request == "vmhome";
    int arrivals = 0;
    Text answer;
    ConnectServer(link, seams, plain ? ConnectPlainTcpLink : ConnectTcpLink, [&](ByteArray bytes) {
        if (++arrivals == (helloOnly ? 1 : 2)) answer = DescrambleServerText(CutAtZero(bytes));
    });
    // The connect runs on a worker; its outcome arrives through the loop.
    loop.RunUntil([&] { return !link.Connecting(); });
    if (failed) return 1;
    if (!helloOnly) {
        loop.RunUntil([&] { return arrivals >= 1; }, 3s);
        arrivals = 1;
        if (idle >= 0) {
            loop.RunUntil([] { return false; }, std::chrono::milliseconds(idle));
            const auto sent = std::chrono::steady_clock::now().time_since_epoch();
            std::fprintf(stderr, "request sent %.6f\n", std::chrono::duration<double>(sent).count());
        }
        SendToServer(link, request);
    }
    if (!loop.RunUntil([&] { return arrivals >= (helloOnly ? 1 : 2); }, 10s)) {
        std::fputs("vidmora-cli: no answer within 10 seconds\n", stderr);
        return 1;
    }
    Say(GbkToUtf8(answer));
    return 0;
}

int PlayCommand(std::span<char* const> args) {
    std::string target;
    // --seconds is the length of the run, or its upper bound with
    // --until-position (with --row: the row's file must get there).
    long quality = 1, seconds = 10, row = 0, untilPosition = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        long* number = a == "--quality"          ? &quality
                       : a == "--seconds"        ? &seconds
                       : a == "--row"            ? &row
                       : a == "--until-position" ? &untilPosition
                                                 : nullptr;
        if (number) {
            if (i + 1 >= args.size() || !ParseNumber(args[++i], *number)) return Fail(kPlayUsage);
        } else if (target.empty() && !a.starts_with("--")) {
            target = a;
        } else {
            return Fail(kPlayUsage);
        }
    }
    if (target.empty() || quality < 1 || quality > 3 || seconds < 0 || untilPosition < 0)
        return Fail(kPlayUsage);

    platform::EventLoop loop;
    std::string error;
    // An X server without -noreset refuses connections for a moment while it
    // resets after its last client left; a busy one may take longer.
    std::unique_ptr<platform::DisplayConnection> display;
    const auto displayDeadline = std::chrono::steady_clock::now() + 10s;
    while (!(display = platform::DisplayConnection::Open(loop, &error)) &&
           std::chrono::steady_clock::now() < displayDeadline)
        std::this_thread::sleep_for(50ms);
    if (!display) {
        std::fprintf(stderr, "vidmora-cli: no X display (%s)\n", error.c_str());
        return 1;
    }
    auto client = ClientWiring::Open({});
    if (!client) {
        std::fputs("vidmora-cli: cannot make the window\n", stderr);
        return 1;
    }
    PlayerState& s = client->state.player;
    client->onNotice = [](const Text& t) { Say("notice: " + GbkToUtf8(t)); };
    bool listShown = false;
    client->onSubfileList = [&](const TextList& names) {
        listShown = true;
        for (std::size_t i = 1; i <= names.Count(); ++i)
            Say("list: " + std::to_string(i) + ". " + GbkToUtf8(names.Item(i)));
    };
    int shownState = -1;
    Text shownAddress;
    PositionGoal goal(untilPosition);
    auto report = [&] {
        goal.Observe(client->player().PlayerPid(), s.positionSeconds);
        if (s.currentAddress != shownAddress) {
            shownAddress = s.currentAddress;
            Say("address: " + GbkToUtf8(shownAddress));
        }
        if (s.playState != shownState) {
            shownState = s.playState;
            Say("state: " + std::to_string(shownState));
        }
    };
    client->onPlayerOutput = report;

    client->Start();
    // A user clicks play once the window is up and the connect has had its
    // outcome (the hello sent, or the connect notice shown): the loop turns
    // meanwhile.
    loop.RunUntil([&] { return !client->link.Connecting(); }, 15s);
    client->state.source.preferredQuality = static_cast<int>(quality);
    const std::string lower = [&] {
        std::string l = target;
        for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return l;
    }();
    std::error_code ec;
    if (lower.ends_with(".torrent") || std::filesystem::is_regular_file(target, ec))
        client->OpenTorrent(target);
    else
        client->PlayLink(Utf8ToGbkText(target));
    report();

    bool rowClicked = false;
    loop.AddTimer(500ms, 500ms, [&] {
        client->Tick();
        // The double click on a subfile row, once the first file plays.
        if (row > 0 && listShown && !rowClicked && s.lengthSeconds > 0) {
            rowClicked = true;
            goal.OnlyLaterPlays();
            Say("double-click: row " + std::to_string(row));
            client->DoubleClickSubfileRow(static_cast<int>(row));
        }
    });
    loop.AddTimer(50ms, 50ms, report);
    auto finish = [&] {
        client->player().StopPlayback();
        report();
        loop.Quit(0);
    };
    loop.AddTimer(1000ms, 1000ms, [&] {
        if (s.playState == kStopped) return;
        Say("time: " + s.positionText + " / " + s.lengthText + " (" + std::to_string(s.positionSeconds) + " of " +
            std::to_string(s.lengthSeconds) + " s)");
        // Checked here, so that the last time line shows the goal reached.
        report();
        if ((row == 0 || rowClicked) && goal.Reached(s)) {
            Say("reached: " + std::to_string(untilPosition) + " s");
            finish();
        }
    });
    loop.AddTimer(std::chrono::seconds(seconds), 0ms, finish);
    loop.Run();
    client->player().KillPlayer();
    client.reset();
    return 0;
}

}  // namespace vidmora::cli
