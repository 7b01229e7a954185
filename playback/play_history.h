// Where a user left off: the position of every film played, kept in a small
// SQLite database ($XDG_STATE_HOME/vidmora/history.sqlite3), and the rule
// that turns a kept position into the point a new play starts from.
//
// A film is known by its key (history_keeper.h: FilmKeyOfPlayAddress).
//
// Thread contract. A PlayHistory belongs to the thread that made it and is
// used from that thread only; it does slow file work (opening, writing), so
// the client keeps it on a worker thread and never calls it from the UI
// thread. ResumeFrom is a plain function, safe anywhere.
//
// The database runs in WAL mode with normal syncing: a crash loses at most
// the last write. A database that cannot be opened or read (broken, locked,
// not a database) is renamed aside with a ".broken-<time>" suffix and made
// anew; Open then says so once through `movedAside`, and never throws.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vidmora {

// Where a new play of a film starts, in seconds: 5 s before where it was
// left, or from the start when it was left within its first 5 s or its last
// 5 % (or when its length is not known).
long long ResumeFrom(long long positionSeconds, long long lengthSeconds);

// The resume point checked against the length the new player tells: none (0)
// when it falls in that film's last 5 % or past its end, as when one key
// names another copy of a different length.
long long ResumePointWithin(long long resumeSeconds, long long playerLengthSeconds);

struct SqliteCloser {
    void operator()(sqlite3* db) const;
};
struct SqliteStatementFinalizer {
    void operator()(sqlite3_stmt* statement) const;
};
using SqliteHandle = std::unique_ptr<sqlite3, SqliteCloser>;
using SqliteStatement = std::unique_ptr<sqlite3_stmt, SqliteStatementFinalizer>;

// One film as the history keeps it.
struct HistoryEntry {
    std::string key;
    std::string title;    // what the home screen shows
    std::string link;     // what plays it again
    long long positionSeconds = 0;
    long long lengthSeconds = 0;
    std::int64_t playedAt = 0;  // seconds since the epoch, the last write
};

class PlayHistory {
public:
    // The database in the user's state folder, or empty when there is none.
    static std::filesystem::path DefaultPath();

    // Opens (or makes) the database at `path`; a broken one is moved aside
    // and made anew. `ok()` is false only when not even a new one could be
    // made (say, a read-only folder): then every call does nothing.
    explicit PlayHistory(std::filesystem::path path);
    PlayHistory(const PlayHistory&) = delete;
    PlayHistory& operator=(const PlayHistory&) = delete;

    bool ok() const { return db_ != nullptr; }
    // Where the broken database went, when it was moved aside (else empty).
    const std::filesystem::path& movedAside() const { return movedAside_; }

    // Keeps a film's position (and its title and link), stamped now or at
    // `playedAt` when given. False when the write failed.
    bool Save(const HistoryEntry& entry);
    // The kept position of a film, or none.
    bool Find(const std::string& key, HistoryEntry& out);
    // The last `count` films played, the latest first.
    std::vector<HistoryEntry> Latest(int count);

private:
    bool OpenAndPrepare();
    void MoveAside();

    std::filesystem::path path_;
    std::filesystem::path movedAside_;
    SqliteHandle db_;
    SqliteStatement save_;
    SqliteStatement find_;
    SqliteStatement latest_;
};

}  // namespace vidmora
