#include "playback/history_keeper.h"

#include <condition_variable>
#include <mutex>
#include <optional>

#include <cctype>

namespace vidmora {

namespace {

constexpr auto kWriteEvery = std::chrono::seconds(5);

bool IsHexDigits(const std::string& text) {
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

// The database, opened by the first job that needs it. Jobs take turns in
// the order they were started (their tickets), so a read made after a write
// sees it, and an older position never overwrites a newer one.
struct HistoryKeeper::Shared {
    std::mutex lock;
    std::condition_variable turn;
    unsigned long long serving = 0;     // the ticket whose turn it is
    unsigned long long nextTicket = 0;  // handed out on the UI thread
    std::filesystem::path path;
    std::optional<PlayHistory> history;

    // Runs `work` with the database when ticket's turn has come; answers
    // where a broken database was moved, the first time only.
    template <typename Work>
    std::filesystem::path InTurn(unsigned long long ticket, Work&& work) {
        std::unique_lock<std::mutex> hold(lock);
        turn.wait(hold, [&] { return serving == ticket; });
        std::filesystem::path movedAside;
        work(Open(movedAside));
        ++serving;
        turn.notify_all();
        return movedAside;
    }

    // Under `lock`. Answers the path the broken database was moved to the
    // first time, so its one notice is shown.
    PlayHistory& Open(std::filesystem::path& movedAside) {
        if (!history) {
            history.emplace(path);
            movedAside = history->movedAside();
        }
        return *history;
    }
};

std::string FilmKeyOfPlayAddress(const std::string& playAddress) {
    static constexpr std::string_view kPlay = "/play/";
    const std::size_t at = playAddress.find(kPlay);
    if (at != std::string::npos) {
        const std::string id = playAddress.substr(at + kPlay.size(), 40);
        if (id.size() == 40 && IsHexDigits(id) && playAddress.size() > at + kPlay.size() + 40 &&
            playAddress[at + kPlay.size() + 40] == '/')
            return id;
    }
    // The key of an address changes with the server's secret: it is no part
    // of the film's name.
    const std::size_t key = playAddress.find("&key=");
    return key == std::string::npos ? playAddress : playAddress.substr(0, key);
}

HistoryKeeper::HistoryKeeper(std::filesystem::path database, std::function<void()> movedAside)
    : shared_(std::make_shared<Shared>()), movedAside_(std::move(movedAside)) {
    shared_->path = database.empty() ? PlayHistory::DefaultPath() : std::move(database);
}

HistoryKeeper::~HistoryKeeper() = default;

bool HistoryKeeper::FilmStarted(const std::string& key, const std::string& title, const std::string& replay,
                                std::function<void(long long)> resume) {
    if (key.empty() || key == current_.key) return false;
    FilmStopped();
    current_ = HistoryEntry{};
    current_.key = key;
    current_.title = title;
    current_.link = replay;
    writtenPosition_ = -1;
    lastWrite_ = std::chrono::steady_clock::now();
    lookup_.Start([shared = shared_, ticket = shared_->nextTicket++, key, notice = lifetime_.Token(),
                   say = movedAside_, resume = std::move(resume)](std::stop_token stop, platform::Lifetime::Weak job) {
        HistoryEntry found;
        bool known = false;
        const std::filesystem::path movedAside =
            shared->InTurn(ticket, [&](PlayHistory& history) { known = history.Find(key, found); });
        if (!movedAside.empty() && say)
            platform::PostToUi(notice, [say] { say(); });
        if (!known || stop.stop_requested() || !resume) return;
        const long long seconds = ResumeFrom(found.positionSeconds, found.lengthSeconds);
        platform::PostToUi(job, [resume, seconds] { resume(seconds); });
    });
    return true;
}

void HistoryKeeper::Progress(long long positionSeconds, long long lengthSeconds) {
    if (current_.key.empty() || positionSeconds < 0) return;
    current_.positionSeconds = positionSeconds;
    if (lengthSeconds > 0) current_.lengthSeconds = lengthSeconds;
    if (std::chrono::steady_clock::now() - lastWrite_ < kWriteEvery) return;
    if (positionSeconds == writtenPosition_) return;
    Write();
}

void HistoryKeeper::FilmStopped() {
    if (current_.key.empty()) return;
    if (current_.positionSeconds != writtenPosition_) Write();
    // The same film played again is a new start that resumes.
    current_ = HistoryEntry{};
}

void HistoryKeeper::Write() {
    writtenPosition_ = current_.positionSeconds;
    lastWrite_ = std::chrono::steady_clock::now();
    HistoryEntry entry = current_;
    // Two writes in the same second keep their order: the newer one wins.
    entry.playedAt = 0;
    // A write is short and is never abandoned: superseding only drops what
    // it would post, and it posts nothing but the notice.
    writer_.Start([shared = shared_, ticket = shared_->nextTicket++, entry = std::move(entry),
                   notice = lifetime_.Token(), say = movedAside_](std::stop_token, platform::Lifetime::Weak) {
        const std::filesystem::path movedAside =
            shared->InTurn(ticket, [&](PlayHistory& history) { history.Save(entry); });
        if (!movedAside.empty() && say)
            platform::PostToUi(notice, [say] { say(); });
    });
}

void HistoryKeeper::LoadLatest(int count, std::function<void(std::vector<HistoryEntry>)> done) {
    latest_.Start([shared = shared_, ticket = shared_->nextTicket++, count, done = std::move(done),
                   notice = lifetime_.Token(), say = movedAside_](std::stop_token stop, platform::Lifetime::Weak job) {
        std::vector<HistoryEntry> entries;
        const std::filesystem::path movedAside =
            shared->InTurn(ticket, [&](PlayHistory& history) { entries = history.Latest(count); });
        if (!movedAside.empty() && say) platform::PostToUi(notice, [say] { say(); });
        if (stop.stop_requested()) return;
        platform::PostToUi(job, [done, entries = std::move(entries)]() mutable { done(std::move(entries)); });
    });
}

bool HistoryKeeper::WaitForWrites(std::chrono::milliseconds limit) { return writer_.WaitFor(limit); }

}  // namespace vidmora
