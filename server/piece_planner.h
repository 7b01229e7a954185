// What the torrent streams decide, without a swarm: which pieces get which
// deadline, which deadlines are taken back, which kept piece leaves memory
// and which torrents leave the cache, and how far reading runs ahead.
// (Priorities are simple enough to stay with the session: a torrent wants no
// piece until it is first read, but for the first window of a single video,
// asked for at its lookup; then all of them at normal priority, the
// deadlines above that.) TorrentStreams (torrent_streams.h) gathers the
// facts from its libtorrent session, asks here and carries the plan out; the
// tests ask with tables of facts.
//
// A reader's window runs from the piece under its read (`current`) to
// `last`: at least kWindowBytes and kWindowPieces ahead, never past the end
// of its read. Pieces in it that are not verified yet get deadlines in play
// order, kDeadlineStepMs apart, so libtorrent asks for them in that order.
//
// Pure functions of their arguments; any thread.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vidmora::server {

inline constexpr std::uint64_t kWindowBytes = 8ull << 20;
inline constexpr int kWindowPieces = 4;
inline constexpr int kDeadlineStepMs = 150;
// Verified pieces a torrent keeps in memory for its readers: this many
// bytes' worth, and never fewer than two pieces.
inline constexpr std::size_t kKeptBytes = 16u << 20;

struct PieceLayout {
    int pieceLength = 0;
    int pieces = 0;
};

struct ReaderWindow {
    int current = -1;
    int last = -2;  // the empty window: no piece
    bool operator==(const ReaderWindow&) const = default;
    bool Holds(int piece) const { return piece >= current && piece <= last; }
};

using ReaderWindows = std::map<std::uint64_t, ReaderWindow>;  // by reader
using IsVerified = std::function<bool(int piece)>;

struct PieceDeadline {
    int piece = 0;
    int deadlineMs = 0;
    bool operator==(const PieceDeadline&) const = default;
};

struct DeadlinePlan {
    std::vector<PieceDeadline> set;
    std::vector<int> reset;  // deadlines no reader needs any more
    bool operator==(const DeadlinePlan&) const = default;
};

// The window of a reader at `current` whose read ends in `lastNeeded`.
ReaderWindow WindowAt(const PieceLayout& layout, int current, int lastNeeded);

// A reader moves from `before` (the empty window for a new reader) to
// `after`; `others` are the other readers' windows.
DeadlinePlan PlanMove(const ReaderWindow& before, const ReaderWindow& after, const ReaderWindows& others,
                      const IsVerified& verified);

// A reader ends: the deadlines of its window that no other reader needs and
// that are not verified yet are taken back.
DeadlinePlan PlanRelease(const ReaderWindow& window, const ReaderWindows& others, const IsVerified& verified);

// A piece failed its hash check and lost its deadline: the deadline it gets
// again from the first window that holds it ahead of its reader, if any.
std::optional<int> DeadlineAfterHashFailure(int piece, const ReaderWindows& windows);

// The kept piece to drop when a torrent keeps more than its share: the
// oldest that no reader stands on; -1 when none may go.
int KeptPieceToDrop(const std::deque<int>& keptOrder, std::size_t most, const ReaderWindows& windows);
// How many verified pieces a torrent of this layout keeps in memory.
std::size_t KeptPieceCount(const PieceLayout& layout);
// How many verified pieces past a reader's current one are read into
// memory before it asks, so that reading never waits for the disk piece by
// piece: at most a quarter of the kept pieces, at least one and at most
// kReadAheadMost (each look at a piece asks the session).
inline constexpr int kReadAheadMost = 16;
int ReadAheadPieces(const PieceLayout& layout);

// A torrent's folder in the cache.
struct CachedTorrent {
    std::string hash;
    std::uint64_t bytes = 0;
    std::filesystem::file_time_type played;  // last played (or written, for folders of earlier runs)
    bool busy = false;                       // read or looked up now
};

// The torrents to remove, least recently played first, until the cache
// holds at most `cap` bytes; busy ones stay whatever the total.
std::vector<std::string> PlanEviction(std::vector<CachedTorrent> cached, std::uint64_t cap);

}  // namespace vidmora::server
