/*
 * Provides pure planning helpers for torrent streaming. They size each reader's window of pieces
 * ahead and decide which pieces gain or lose deadlines when windows move or close. They also bound
 * how many read pieces are kept and which is dropped first, and choose cached torrents to evict to
 * fit a byte cap. Nothing here touches a session; every function takes state as arguments and
 * returns a plan or count for the caller to apply.
 */
#include "server/piece_planner.h"

#include <algorithm>

namespace vidmora::server {
namespace {

bool HeldByAny(const ReaderWindows& windows, int piece) {
    return std::any_of(windows.begin(), windows.end(), [piece](const auto& w) { return w.second.Holds(piece); });
}

}  // namespace

ReaderWindow WindowAt(const PieceLayout& layout, int current, int lastNeeded) {
    // The window spans the larger of kWindowPieces and the number of pieces that fit in
    // kWindowBytes. A piece length below 1 is treated as 1, so the division never faults.
    const int ahead =
        std::max<int>(kWindowPieces, static_cast<int>(kWindowBytes / static_cast<std::uint64_t>(std::max(1, layout.pieceLength))));
    int last = std::min(lastNeeded, current + ahead);
    // A layout with zero pieces skips this clamp, leaving the window bounded only by lastNeeded
    // and the ahead count.
    if (layout.pieces > 0) last = std::min(last, layout.pieces - 1);
    return {current, last};
}

DeadlinePlan PlanMove(const ReaderWindow& before, const ReaderWindow& after, const ReaderWindows& others,
                      const IsVerified& verified) {
    DeadlinePlan plan;
    if (before == after) return plan;
    // Deadlines rise by kDeadlineStepMs per piece past current: the current piece gets 0, the next
    // gets one step, and so on. Verified pieces get none.
    for (int p = after.current; p <= after.last; ++p)
        if (!verified(p)) plan.set.push_back({p, (p - after.current) * kDeadlineStepMs});
    for (int p = before.current; p <= before.last; ++p)
        if (!after.Holds(p) && !HeldByAny(others, p)) plan.reset.push_back(p);
    return plan;
}

DeadlinePlan PlanRelease(const ReaderWindow& window, const ReaderWindows& others, const IsVerified& verified) {
    DeadlinePlan plan;
    for (int p = window.current; p <= window.last; ++p)
        if (!HeldByAny(others, p) && !verified(p)) plan.reset.push_back(p);
    return plan;
}

std::optional<int> DeadlineAfterHashFailure(int piece, const ReaderWindows& windows) {
    for (const auto& [id, w] : windows)
        if (piece > w.current && piece <= w.last) return (piece - w.current) * kDeadlineStepMs;
    return std::nullopt;
}

int KeptPieceToDrop(const std::deque<int>& keptOrder, std::size_t most, const ReaderWindows& windows) {
    // −1 means keep everything, either because the list is within `most` or because every kept
    // piece is some reader's current piece.
    if (keptOrder.size() <= most) return -1;
    auto victim = std::find_if(keptOrder.begin(), keptOrder.end(), [&](int p) {
        return std::none_of(windows.begin(), windows.end(), [p](const auto& w) { return w.second.current == p; });
    });
    return victim == keptOrder.end() ? -1 : *victim;
}

std::size_t KeptPieceCount(const PieceLayout& layout) {
    // At least two pieces are kept, however large a piece is compared with kKeptBytes.
    return std::max<std::size_t>(2, kKeptBytes / static_cast<std::size_t>(std::max(1, layout.pieceLength)));
}

int ReadAheadPieces(const PieceLayout& layout) {
    // Read-ahead is a quarter of the kept count, clamped to [1, kReadAheadMost]. For example, 2
    // kept pieces give 2/4 = 0, which the clamp raises to 1.
    return static_cast<int>(std::clamp<std::size_t>(KeptPieceCount(layout) / 4, 1, kReadAheadMost));
}

std::vector<std::string> PlanEviction(std::vector<CachedTorrent> cached, std::uint64_t cap) {
    std::uint64_t total = 0;
    for (const CachedTorrent& c : cached) total += c.bytes;
    std::vector<std::string> evicted;
    if (total <= cap) return evicted;
    // A stable sort by played time puts the least recently played first, and ties keep their input
    // order. Busy torrents are skipped, so the result can still leave the total above the cap.
    std::stable_sort(cached.begin(), cached.end(),
                     [](const CachedTorrent& a, const CachedTorrent& b) { return a.played < b.played; });
    for (const CachedTorrent& c : cached) {
        if (total <= cap) break;
        if (c.busy) continue;
        total -= c.bytes;
        evicted.push_back(c.hash);
    }
    return evicted;
}

}  // namespace vidmora::server
