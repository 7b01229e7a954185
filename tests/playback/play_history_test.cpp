/*
 * Checks the resume rules, the PlayHistory database and the HistoryKeeper that runs that database
 * for the UI loop. The rule tests need no files: they give a position in seconds and the film's
 * length, and get back where playback should start. The database tests work in a temp folder. They
 * cover saving and finding films, the order of the latest list, folder permissions, and moving a
 * broken or non-database file aside. The keeper tests pump the event loop until the keeper's
 * callbacks have run, so each answer is seen on the loop's own thread.
 */
#include "playback/play_history.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "platform/event_loop.h"
#include "playback/history_keeper.h"
#include "tests/support/poll_until.h"
#include "tests/support/temp_dir.h"

namespace vidmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(ResumeRule, StartsFiveSecondsBackUnlessNearEitherEnd) {
    struct Case {
        long long position, length, expected;
        const char* why;
    };
    // Five seconds back, or 0 inside the first five seconds or from 95 % of the length on. For
    // 569/600: 569 is below 570 (95 % of 600), so the result is 569 - 5 = 564.
    const Case cases[] = {
        {12, 600, 7, "five seconds before the stop"},
        {0, 600, 0, "never played on"},
        {5, 600, 0, "within the first five seconds"},
        {6, 600, 1, "just past the first five seconds"},
        {569, 600, 564, "just before the last 5 %"},
        {570, 600, 0, "at the last 5 %: seen, starts anew"},
        {599, 600, 0, "at the very end"},
        {700, 600, 0, "past a length that shrank"},
        {300, 0, 0, "length not known"},
        {300, -1, 0, "length broken"},
        {-20, 600, 0, "a negative position"},
        {3LL * 3600, 4LL * 3600, 3LL * 3600 - 5, "a long film in its middle"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResumeFrom(c.position, c.length), c.expected) << c.why << ": " << c.position << "/" << c.length;
}

TEST(ResumeRule, ThePointMustFallWithinTheFilmThePlayerOpened) {
    struct Case {
        long long point, playerLength, expected;
        const char* why;
    };
    // Unlike ResumeFrom, the point is kept as it is (300 stays 300). It drops to 0 only when it
    // lies in the last 5 % of the length the player reports, or that length is 0. For 95/100, 95
    // is at 95 % of 100, so the result is 0.
    const Case cases[] = {
        {300, 600, 300, "inside the film"},
        {7, 5, 0, "past the end of a shorter copy under the same key"},
        {95, 100, 0, "in the last 5 % of the film opened"},
        {94, 100, 94, "just before its last 5 %"},
        {300, 0, 0, "length not told"},
        {0, 600, 0, "no point"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResumePointWithin(c.point, c.playerLength), c.expected) << c.why;
}

class PlayHistoryTest : public ::testing::Test {
protected:
    testing::TempDir folder_{"vidmora-history"};
    fs::path Path() const { return fs::path(folder_.path()) / "state" / "history.sqlite3"; }

    // Every film has the same 1200 s length, and its key, title and link are all built from n. The
    // title is non-ASCII, so a stored title must come back byte for byte.
    static HistoryEntry Film(int n, long long position, std::int64_t playedAt) {
        HistoryEntry e;
        e.key = "hash" + std::to_string(n) + "#0";
        e.title = "第" + std::to_string(n) + "集.mp4";
        e.link = "magnet:?xt=urn:btih:hash" + std::to_string(n);
        e.positionSeconds = position;
        e.lengthSeconds = 1200;
        e.playedAt = playedAt;
        return e;
    }

    // Fills a database with enough films to span many pages.
    void FillDatabase(int films) {
        PlayHistory history(Path());
        ASSERT_TRUE(history.ok());
        // Position n and playedAt 1000 + n: film n is played later than film n - 1, so the last
        // film saved is the latest.
        for (int n = 0; n < films; ++n) ASSERT_TRUE(history.Save(Film(n, n, 1000 + n)));
    }

    // A broken database is moved aside beside the path, the new one works.
    void ExpectMovedAsideAndWorking(PlayHistory& history) {
        ASSERT_TRUE(history.ok());
        // The moved-aside file must sit in the same folder as the database. Its name must begin
        // with the old name and "broken-". The new database starts empty and must still save and
        // find films.
        ASSERT_FALSE(history.movedAside().empty());
        EXPECT_TRUE(fs::exists(history.movedAside()));
        EXPECT_EQ(history.movedAside().parent_path(), Path().parent_path());
        EXPECT_NE(history.movedAside().filename().string().find("history.sqlite3.broken-"), std::string::npos);
        EXPECT_TRUE(history.Latest(10).empty());
        ASSERT_TRUE(history.Save(Film(1, 42, 5)));
        HistoryEntry found;
        ASSERT_TRUE(history.Find(Film(1, 0, 0).key, found));
        EXPECT_EQ(found.positionSeconds, 42);
    }
};

TEST_F(PlayHistoryTest, KeepsPositionsAcrossReopeningInWalMode) {
    {
        PlayHistory history(Path());
        ASSERT_TRUE(history.ok());
        EXPECT_TRUE(history.movedAside().empty());
        ASSERT_TRUE(history.Save(Film(1, 12, 100)));
        // The same key saved again replaces the row. The later position, 30, must be the one found
        // after reopening.
        ASSERT_TRUE(history.Save(Film(1, 30, 200)));  // the same film again: one row
        ASSERT_TRUE(history.Save(Film(2, 50, 150)));
        // WAL mode: the writes sit in the journal beside the database.
        EXPECT_TRUE(fs::exists(Path().string() + "-wal"));
    }
    // The folder is private to the user.
    struct stat st {};
    ASSERT_EQ(::stat(Path().parent_path().c_str(), &st), 0);
    // Only the owner's read, write and execute bits may be set on the state folder.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    PlayHistory again(Path());
    ASSERT_TRUE(again.ok());
    HistoryEntry found;
    ASSERT_TRUE(again.Find("hash1#0", found));
    EXPECT_EQ(found.positionSeconds, 30);
    EXPECT_EQ(found.lengthSeconds, 1200);
    EXPECT_EQ(found.title, "第1集.mp4");
    EXPECT_EQ(found.link, "magnet:?xt=urn:btih:hash1");
    EXPECT_FALSE(again.Find("hash9#0", found));
    const std::vector<HistoryEntry> latest = again.Latest(10);
    ASSERT_EQ(latest.size(), 2u);
    // hash1 was last played at 200 and hash2 at 150, so hash1 comes first even though hash2 was
    // saved after it.
    EXPECT_EQ(latest[0].key, "hash1#0");
    EXPECT_EQ(latest[1].key, "hash2#0");
}

TEST_F(PlayHistoryTest, LatestTenAreTheLastPlayedFirst) {
    FillDatabase(25);
    PlayHistory history(Path());
    const std::vector<HistoryEntry> latest = history.Latest(10);
    ASSERT_EQ(latest.size(), 10u);
    // Films 0 to 24 were saved, so the ten latest are 24 down to 15.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(latest[i].key, "hash" + std::to_string(24 - i) + "#0") << i;
}

TEST_F(PlayHistoryTest, KeysAndTitlesAreDataNeverSql) {
    PlayHistory history(Path());
    HistoryEntry e = Film(1, 20, 1);
    // Holds quotes and an SQL comment. If the key reached the statement as text, this save would
    // break the table and Latest would not return one row.
    e.key = "x'); DROP TABLE films; --";
    e.title = "a \"quoted\" 'title'";
    ASSERT_TRUE(history.Save(e));
    HistoryEntry found;
    ASSERT_TRUE(history.Find(e.key, found));
    EXPECT_EQ(found.title, e.title);
    EXPECT_EQ(history.Latest(10).size(), 1u);
}

TEST_F(PlayHistoryTest, DatabaseTruncatedInTheMiddleIsMovedAside) {
    // 400 films make the file larger than 8192 bytes, so halving it cuts into the stored rows.
    FillDatabase(400);
    // The journal is folded into the database when its last user closes it,
    // so the cut goes through the films themselves.
    ASSERT_FALSE(fs::exists(Path().string() + "-wal"));
    const auto size = fs::file_size(Path());
    ASSERT_GT(size, 8192u);
    fs::resize_file(Path(), size / 2);
    PlayHistory history(Path());
    ExpectMovedAsideAndWorking(history);
    // The broken file is moved aside at its cut size, not rewritten.
    EXPECT_EQ(fs::file_size(history.movedAside()), size / 2);
}

TEST_F(PlayHistoryTest, FileThatIsNoDatabaseIsMovedAside) {
    fs::create_directories(Path().parent_path());
    std::ofstream(Path()) << std::string(5000, 'x');
    PlayHistory history(Path());
    ExpectMovedAsideAndWorking(history);
}

TEST_F(PlayHistoryTest, NoPlaceForADatabaseDoesNothingAndNeverFails) {
    fs::create_directories(fs::path(folder_.path()) / "locked");
    // Read and execute only: no database file can be created in this folder.
    fs::permissions(fs::path(folder_.path()) / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    PlayHistory history(fs::path(folder_.path()) / "locked" / "history.sqlite3");
    if (::geteuid() != 0) {  // root writes anywhere
        EXPECT_FALSE(history.ok());
        EXPECT_FALSE(history.Save(Film(1, 20, 1)));
        HistoryEntry found;
        EXPECT_FALSE(history.Find("hash1#0", found));
        EXPECT_TRUE(history.Latest(10).empty());
    }
    // An empty path also gives a history that is not ok and refuses to save.
    PlayHistory none{fs::path()};
    EXPECT_FALSE(none.ok());
    EXPECT_FALSE(none.Save(Film(1, 20, 1)));
    fs::permissions(fs::path(folder_.path()) / "locked", fs::perms::owner_all);
}

TEST_F(PlayHistoryTest, DefaultPathIsInTheStateFolder) {
    testing::EnvironmentGuard state("XDG_STATE_HOME");
    state.Set(folder_.path());
    EXPECT_EQ(PlayHistory::DefaultPath(), fs::path(folder_.path()) / "vidmora" / "history.sqlite3");
}

TEST(FilmKeyOfPlayAddress, TheServersFileIdElseTheAddressWithoutItsKey) {
    const std::string id = "0123456789ABCDEF0123456789ABCDEF01234567";
    // A 40-character id after "/play/" is the key, whatever quality and key follow it. Other
    // addresses lose only their "&key=" part.
    EXPECT_EQ(FilmKeyOfPlayAddress("http://127.0.0.1:7210/play/" + id + "/2?key=abc"), id);
    EXPECT_EQ(FilmKeyOfPlayAddress("http://127.0.0.1:7210/go?to=%68%74&key=abc"), "http://127.0.0.1:7210/go?to=%68%74");
    // "0123" is too short to be an id, so the whole address is the key.
    EXPECT_EQ(FilmKeyOfPlayAddress("http://h/play/0123/2"), "http://h/play/0123/2");  // too short for an id
    EXPECT_EQ(FilmKeyOfPlayAddress(""), "");
}

// The keeper on the UI loop of the test: its answers come through the loop.
class HistoryKeeperTest : public PlayHistoryTest {
protected:
    platform::EventLoop loop_;
    int movedAside_ = 0;

    std::unique_ptr<HistoryKeeper> Keeper() {
        // Counts each moved-aside notice the keeper sends, so a test can check that exactly one
        // arrived.
        return std::make_unique<HistoryKeeper>(Path(), [this] { ++movedAside_; });
    }
    bool Until(const std::function<bool()>& done) {
        // Each poll runs the loop's pending work, so callbacks the keeper posts can run while the
        // test waits.
        return testing::PollUntil(done, 5000ms, [this] { loop_.ProcessPending(); });
    }
    std::vector<HistoryEntry> Latest(HistoryKeeper& keeper) {
        std::optional<std::vector<HistoryEntry>> got;
        keeper.LoadLatest(10, [&](std::vector<HistoryEntry> e) { got = std::move(e); });
        EXPECT_TRUE(Until([&] { return got.has_value(); }));
        // On timeout the failure has already been recorded, and an empty list comes back.
        return got.value_or(std::vector<HistoryEntry>{});
    }
};

TEST_F(HistoryKeeperTest, AFilmStoppedAt12sResumesAt7sInTheNextProgram) {
    {
        auto keeper = Keeper();
        EXPECT_TRUE(keeper->FilmStarted("film#1", "影片", "film#1", nullptr));
        // The same key started again gives false, so the second start of one film is not counted
        // as a new film.
        EXPECT_FALSE(keeper->FilmStarted("film#1", "影片", "film#1", nullptr));  // another quality
        keeper->Progress(12, 600);
        keeper->FilmStopped();
        ASSERT_TRUE(keeper->WaitForWrites(5000ms));
    }
    auto keeper = Keeper();
    std::optional<long long> resume;
    keeper->FilmStarted("film#1", "影片", "film#1", [&](long long s) { resume = s; });
    ASSERT_TRUE(Until([&] { return resume.has_value(); }));
    // The next keeper reads the saved 12 s of 600 and resumes at 12 - 5 = 7.
    EXPECT_EQ(*resume, 7);
    // A film the history does not know gets no resume point.
    bool called = false;
    keeper->FilmStarted("film#2", "其他", "film#2", [&](long long) { called = true; });
    // The keeper's answers arrive in request order. Once the latest list comes back, the lookup
    // for film#2 has already had its turn, so a resume callback would already have run.
    Latest(*keeper);  // after the lookup, in turn
    EXPECT_FALSE(called);
    EXPECT_EQ(movedAside_, 0);
}

TEST_F(HistoryKeeperTest, WritesAtMostEvery5sAndAReadSeesEveryEarlierWrite) {
    auto keeper = Keeper();
    keeper->FilmStarted("a#0", "A", "a#0", nullptr);
    keeper->Progress(30, 600);  // within 5 s of the start: not written yet
    // 30 s was reported within five seconds of the start, so it is still held and nothing is
    // written yet.
    EXPECT_TRUE(Latest(*keeper).empty());
    // Another film writes the first one's position first.
    keeper->FilmStarted("b#0", "B", "b#0", nullptr);
    keeper->Progress(40, 600);
    keeper->FilmStopped();
    const auto latest = Latest(*keeper);
    ASSERT_EQ(latest.size(), 2u);
    EXPECT_EQ(latest[0].key, "b#0");
    EXPECT_EQ(latest[0].positionSeconds, 40);
    EXPECT_EQ(latest[1].key, "a#0");
    // Starting film B wrote A's held position of 30 before B's own entry. B comes first in the
    // list because it was played last.
    EXPECT_EQ(latest[1].positionSeconds, 30);
}

TEST_F(HistoryKeeperTest, ABrokenDatabaseIsMovedAsideWithOneNotice) {
    fs::create_directories(Path().parent_path());
    std::ofstream(Path()) << std::string(5000, 'x');
    auto keeper = Keeper();
    keeper->FilmStarted("a#0", "A", "a#0", nullptr);
    keeper->Progress(30, 600);
    keeper->FilmStopped();
    const auto latest = Latest(*keeper);
    ASSERT_EQ(latest.size(), 1u);
    ASSERT_TRUE(Until([&] { return movedAside_ > 0; }));
    // One more turn of the loop shows that no second notice was waiting in the queue.
    loop_.ProcessPending();
    EXPECT_EQ(movedAside_, 1);
}

}  // namespace
}  // namespace vidmora
