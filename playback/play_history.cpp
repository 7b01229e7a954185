#include "playback/play_history.h"

#include <sqlite3.h>

#include <ctime>
#include <system_error>

#include "base/xdg_dirs.h"

namespace vidmora {

namespace {

// Seconds taken back from a kept position, and the final share of a film, in percent, inside which
// a new play starts over.
constexpr long long kResumeBackSeconds = 5;
constexpr long long kNearEndPercent = 5;

// Runs one statement that has no parameters and whose rows do not matter
// beyond the first column of the first (returned, for PRAGMAs).
bool RunFixed(sqlite3* db, const char* sql, std::string* firstValue = nullptr) {
    // A failed prepare may still leave a statement in raw; finalizing it frees it, and finalizing
    // null does nothing.
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return false;
    }
    SqliteStatement statement(raw);
    int rc = sqlite3_step(raw);
    if (rc == SQLITE_ROW && firstValue) {
        const unsigned char* text = sqlite3_column_text(raw, 0);
        *firstValue = text ? reinterpret_cast<const char*>(text) : "";
    }
    while (rc == SQLITE_ROW) rc = sqlite3_step(raw);
    return rc == SQLITE_DONE;
}

SqliteStatement Prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return nullptr;
    }
    return SqliteStatement(raw);
}

// A prepared statement is reset and its bindings cleared when the use ends.
struct StatementUse {
    // Made before the first bind, so every return path, a failed step included, leaves the shared
    // statement reset and unbound for its next use.
    explicit StatementUse(sqlite3_stmt* s) : statement(s) {}
    ~StatementUse() {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
    sqlite3_stmt* statement;
};

std::string ColumnText(sqlite3_stmt* statement, int column) {
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text ? reinterpret_cast<const char*>(text) : "";
}

HistoryEntry RowEntry(sqlite3_stmt* statement) {
    HistoryEntry e;
    e.key = ColumnText(statement, 0);
    e.title = ColumnText(statement, 1);
    e.link = ColumnText(statement, 2);
    e.positionSeconds = sqlite3_column_int64(statement, 3);
    e.lengthSeconds = sqlite3_column_int64(statement, 4);
    e.playedAt = sqlite3_column_int64(statement, 5);
    return e;
}

}  // namespace

// Worked example: position 600 of 1200 gives 60000 against 1200*95 = 114000, so play resumes at
// 595. Position 1150 gives 115000, past 114000, so 0. A position of 5 or a length of 0 also gives
// 0.
long long ResumeFrom(long long positionSeconds, long long lengthSeconds) {
    if (positionSeconds <= kResumeBackSeconds || lengthSeconds <= 0) return 0;
    // Within the last 5 %: the film was as good as seen, so it starts anew.
    if (positionSeconds * 100 >= lengthSeconds * (100 - kNearEndPercent)) return 0;
    return positionSeconds - kResumeBackSeconds;
}

// Nothing is taken back here. A point of 595 against a player length of 500 gives 59500 >= 47500,
// so 0; against 1200 it stays 595.
long long ResumePointWithin(long long resumeSeconds, long long playerLengthSeconds) {
    if (resumeSeconds <= 0 || playerLengthSeconds <= 0) return 0;
    if (resumeSeconds * 100 >= playerLengthSeconds * (100 - kNearEndPercent)) return 0;
    return resumeSeconds;
}

void SqliteCloser::operator()(sqlite3* db) const { sqlite3_close_v2(db); }
void SqliteStatementFinalizer::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

std::filesystem::path PlayHistory::DefaultPath() {
    std::filesystem::path folder = xdg::VidmoraDir(xdg::Kind::kState);
    return folder.empty() ? folder : folder / "history.sqlite3";
}

PlayHistory::PlayHistory(std::filesystem::path path) : path_(std::move(path)) {
    if (path_.empty()) return;
    // The parent folder is made readable only by its owner (0700) before sqlite creates the file
    // in it.
    if (path_.has_parent_path()) xdg::MakeFolder(path_.parent_path(), 0700);
    if (OpenAndPrepare()) return;
    MoveAside();
    // Second try on a fresh file. If it also fails, every handle is dropped, so ok() is false and
    // each call does nothing.
    if (!OpenAndPrepare()) {
        latest_.reset();
        find_.reset();
        save_.reset();
        db_.reset();
    }
}

bool PlayHistory::OpenAndPrepare() {
    save_.reset();
    find_.reset();
    latest_.reset();
    db_.reset();
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path_.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Kept even on failure, since sqlite may hand back a handle with an error; db_ then closes it.
    db_.reset(raw);
    if (rc != SQLITE_OK) return false;
    // A lock held by someone else is waited on briefly, never for long: this
    // runs on a worker, but a locked history must not hold plays back.
    sqlite3_busy_timeout(raw, 250);
    std::string mode, check;
    if (!RunFixed(raw, "PRAGMA journal_mode=WAL", &mode) || mode != "wal") return false;
    if (!RunFixed(raw, "PRAGMA synchronous=NORMAL")) return false;
    // quick_check answers ok in its first row for a sound file; anything else sends the file
    // aside.
    if (!RunFixed(raw, "PRAGMA quick_check", &check) || check != "ok") return false;
    if (!RunFixed(raw,
                  "CREATE TABLE IF NOT EXISTS films ("
                  " key TEXT PRIMARY KEY, title TEXT NOT NULL, link TEXT NOT NULL,"
                  " position INTEGER NOT NULL, length INTEGER NOT NULL,"
                  " played_at INTEGER NOT NULL)"))
        return false;
    // An upsert: a known key keeps its row, and so its rowid, while every other column is
    // replaced.
    save_ = Prepare(raw,
                    "INSERT INTO films (key, title, link, position, length, played_at)"
                    " VALUES (?1, ?2, ?3, ?4, ?5, ?6)"
                    " ON CONFLICT(key) DO UPDATE SET title = excluded.title, link = excluded.link,"
                    " position = excluded.position, length = excluded.length,"
                    " played_at = excluded.played_at");
    find_ = Prepare(raw, "SELECT key, title, link, position, length, played_at FROM films WHERE key = ?1");
    // Ties in played_at fall back to rowid, which is the order in which keys were first inserted.
    latest_ = Prepare(raw,
                      "SELECT key, title, link, position, length, played_at FROM films"
                      " ORDER BY played_at DESC, rowid DESC LIMIT ?1");
    return save_ && find_ && latest_;
}

void PlayHistory::MoveAside() {
    db_.reset();
    save_.reset();
    find_.reset();
    latest_.reset();
    const std::string suffix = ".broken-" + std::to_string(static_cast<long long>(std::time(nullptr)));
    std::error_code ec;
    std::filesystem::path aside = path_;
    aside += suffix;
    std::filesystem::rename(path_, aside, ec);
    if (!ec) movedAside_ = aside;
    // The journal files belong to the broken database: they go with it.
    for (const char* companion : {"-wal", "-shm"}) {
        std::filesystem::path from = path_;
        from += companion;
        std::filesystem::path to = aside;
        to += companion;
        std::filesystem::rename(from, to, ec);
    }
}

bool PlayHistory::Save(const HistoryEntry& entry) {
    if (!save_) return false;
    StatementUse use(save_.get());
    sqlite3_stmt* s = save_.get();
    // SQLITE_TRANSIENT makes sqlite copy each string, so the entry's buffers need not outlive the
    // call.
    sqlite3_bind_text(s, 1, entry.key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, entry.title.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 3, entry.link.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(s, 4, entry.positionSeconds);
    sqlite3_bind_int64(s, 5, entry.lengthSeconds);
    // A playedAt of 0 stamps the current time; the keeper's writes pass 0.
    sqlite3_bind_int64(s, 6, entry.playedAt ? entry.playedAt : static_cast<std::int64_t>(std::time(nullptr)));
    return sqlite3_step(s) == SQLITE_DONE;
}

bool PlayHistory::Find(const std::string& key, HistoryEntry& out) {
    if (!find_) return false;
    StatementUse use(find_.get());
    sqlite3_bind_text(find_.get(), 1, key.c_str(), -1, SQLITE_TRANSIENT);
    // key is the primary key, so one step yields the only possible row; no row and an error both
    // answer false.
    if (sqlite3_step(find_.get()) != SQLITE_ROW) return false;
    out = RowEntry(find_.get());
    return true;
}

std::vector<HistoryEntry> PlayHistory::Latest(int count) {
    std::vector<HistoryEntry> entries;
    if (!latest_ || count <= 0) return entries;
    StatementUse use(latest_.get());
    sqlite3_bind_int(latest_.get(), 1, count);
    while (sqlite3_step(latest_.get()) == SQLITE_ROW) entries.push_back(RowEntry(latest_.get()));
    // Stepping stops at the first result that is not a row, so an error midway returns the rows
    // read so far.
    return entries;
}

}  // namespace vidmora
