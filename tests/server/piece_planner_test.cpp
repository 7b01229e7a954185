// The piece planner alone: tables of piece layouts, readers and verified
// pieces, no swarm.
#include "server/piece_planner.h"

#include <gtest/gtest.h>

#include <set>

namespace vidmora::server {
namespace {

// The set is moved into the lambda, so the predicate owns its own copy and outlives the caller's
// set.
IsVerified VerifiedOf(std::set<int> pieces) {
    return [pieces = std::move(pieces)](int p) { return pieces.count(p) > 0; };
}

// A window runs from the current piece to its last piece, both included.
TEST(PiecePlanner, AWindowReachesAtLeastItsBytesAndPiecesAheadButNotPastTheRead) {
    struct Case {
        const char* what;
        PieceLayout layout;
        int current, lastNeeded;
        // Worked example: 16 KiB pieces reach 8 MiB ahead in 512 pieces, giving {10, 522}. 4 MiB
        // pieces would reach 8 MiB in two pieces, so the four-piece minimum gives {3, 7}.
        ReaderWindow window;
    } cases[] = {
        {"small pieces: 8 MB ahead", {16 * 1024, 2000}, 10, 1999, {10, 10 + 512}},
        {"large pieces: at least four ahead", {4 << 20, 100}, 3, 99, {3, 7}},
        {"the read ends first", {16 * 1024, 2000}, 10, 20, {10, 20}},
        {"never past the last piece", {4 << 20, 6}, 3, 99, {3, 5}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowAt(c.layout, c.current, c.lastNeeded), c.window) << c.what;
}

// Deadlines go up by 150 for each step from the window's first piece. A verified piece keeps its
// place in that count: piece 6 still gets 300 when piece 5 is skipped.
TEST(PiecePlanner, MovingAReaderGivesDeadlinesInPlayOrderAndTakesBackWhatNobodyNeeds) {
    struct Case {
        const char* what;
        ReaderWindow before, after;
        ReaderWindows others;
        std::set<int> verified;
        // Each plan holds the new piece-to-deadline pairs and the pieces whose deadlines are
        // reset. Pieces that another reader's window still covers are never reset, so only piece 0
        // goes when the other reader holds 1 to 3.
        DeadlinePlan plan;
    } cases[] = {
        {"a new reader", {}, {4, 7}, {}, {}, {{{4, 0}, {5, 150}, {6, 300}, {7, 450}}, {}}},
        {"verified pieces need no deadline", {}, {4, 7}, {}, {5, 7}, {{{4, 0}, {6, 300}}, {}}},
        {"unchanged: nothing to do", {4, 7}, {4, 7}, {}, {}, {}},
        {"a step ahead drops the piece behind", {4, 7}, {5, 8}, {}, {}, {{{5, 0}, {6, 150}, {7, 300}, {8, 450}}, {4}}},
        {"a seek drops the whole old window", {0, 2}, {10, 11}, {}, {}, {{{10, 0}, {11, 150}}, {0, 1, 2}}},
        {"another reader keeps its pieces", {0, 2}, {10, 11}, {{9, {1, 3}}}, {}, {{{10, 0}, {11, 150}}, {0}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlanMove(c.before, c.after, c.others, VerifiedOf(c.verified)), c.plan) << c.what;
}

// A release resets every piece of the window except verified ones and those another reader's
// window covers. Window {3, 5} against another reader's {5, 9} therefore resets 3 and 4.
TEST(PiecePlanner, AnEndingReaderTakesBackOnlyDeadlinesNobodyElseNeeds) {
    struct Case {
        const char* what;
        ReaderWindow window;
        ReaderWindows others;
        std::set<int> verified;
        std::vector<int> reset;
    } cases[] = {
        {"alone", {3, 5}, {}, {}, {3, 4, 5}},
        {"verified pieces have no deadline left", {3, 5}, {}, {4}, {3, 5}},
        {"an overlapping reader", {3, 5}, {{2, {5, 9}}}, {}, {3, 4}},
        {"the empty window", {}, {}, {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlanRelease(c.window, c.others, VerifiedOf(c.verified)).reset, c.reset) << c.what;
}

// Each of the two windows is keyed by a reader id.
TEST(PiecePlanner, APieceThatFailedItsHashCheckGetsItsDeadlineBackFromItsWindow) {
    const ReaderWindows windows = {{1, {10, 14}}, {2, {30, 33}}};
    struct Case {
        int piece;
        std::optional<int> deadline;
    } cases[] = {{12, 300}, {32, 300}, {10, std::nullopt}, {20, std::nullopt}, {15, std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(DeadlineAfterHashFailure(c.piece, windows), c.deadline) << c.piece;
}

TEST(PiecePlanner, KeptPiecesDropTheOldestNoReaderStandsOn) {
    // 16 KiB pieces keep 1024 of them, and 16 MiB pieces are held to the minimum of two.
    EXPECT_EQ(KeptPieceCount({16 * 1024, 100}), 1024u);
    EXPECT_EQ(KeptPieceCount({16 << 20, 100}), 2u) << "never fewer than two";
    // Read ahead: a quarter of the kept pieces, at least one, at most sixteen.
    EXPECT_EQ(ReadAheadPieces({16 * 1024, 100}), kReadAheadMost);
    // 1 MiB pieces keep 16 and read four ahead, a quarter of that. 16 MiB pieces keep two, whose
    // quarter rounds to zero, so they read one. 1024 kept would give 256, which is capped at
    // kReadAheadMost.
    EXPECT_EQ(ReadAheadPieces({1 << 20, 100}), 4);
    EXPECT_EQ(ReadAheadPieces({16 << 20, 100}), 1);
    struct Case {
        const char* what;
        std::deque<int> kept;
        std::size_t most;
        ReaderWindows windows;
        // The kept deque is oldest first. The result is the piece to drop, or -1 when the count is
        // within most or every kept piece lies in some reader's window.
        int drop;
    } cases[] = {
        {"within the share", {1, 2}, 2, {}, -1},
        {"the oldest", {5, 1, 2}, 2, {}, 5},
        {"not under a reader", {5, 1, 2}, 2, {{1, {5, 8}}}, 1},
        {"every one under a reader", {5, 1, 2}, 2, {{1, {5, 8}}, {2, {1, 3}}, {3, {2, 4}}}, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(KeptPieceToDrop(c.kept, c.most, c.windows), c.drop) << c.what;
}

// Each CachedTorrent lists a name, a size, when it was last played and whether it is busy. Busy
// torrents are never evicted, even if the cache stays over the cap.
TEST(PiecePlanner, EvictionRemovesTheLeastRecentlyPlayedIdleTorrentsUntilUnderTheCap) {
    using std::chrono::hours;
    const auto t0 = std::filesystem::file_time_type::clock::now();
    auto at = [&](int h) { return t0 + hours(h); };
    struct Case {
        const char* what;
        std::vector<CachedTorrent> cached;
        std::uint64_t cap;
        std::vector<std::string> evicted;
    } cases[] = {
        {"under the cap", {{"A", 10, at(1), false}, {"B", 10, at(2), false}}, 20, {}},
        {"oldest first", {{"B", 10, at(2), false}, {"A", 10, at(1), false}, {"C", 10, at(3), false}}, 15, {"A", "B"}},
        {"a busy one stays", {{"A", 10, at(1), true}, {"B", 10, at(2), false}}, 15, {"B"}},
        {"all busy: over the cap", {{"A", 10, at(1), true}, {"B", 10, at(2), true}}, 5, {}},
        {"one large removal is enough", {{"A", 100, at(1), false}, {"B", 10, at(2), false}}, 50, {"A"}},
    };
    for (const Case& c : cases) EXPECT_EQ(PlanEviction(c.cached, c.cap), c.evicted) << c.what;
}

}  // namespace
}  // namespace vidmora::server
