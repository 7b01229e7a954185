// The client's side of the play history: which film plays, its position
// written at most every 5 s and when it stops, the point a film played again
// resumes from, and the last films for the home screen's "继续观看" rows.
//
// Thread contract. Every public function runs on the UI thread and none
// waits (but WaitForWrites, for the close and for tests). The database
// (play_history.h) is opened, read and written on worker threads only; its
// answers come back to the UI thread through PostToUi and are dropped once
// the keeper is gone. Jobs share the database under one lock and take turns
// in the order they were started: a read sees every earlier write, and the
// newest position wins.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/worker.h"
#include "playback/play_history.h"

namespace vidmora {

// The history key of a play address: the server's file id (its gcid, the
// SHA-1 of "<info-hash>/<file index>" for a torrent's file) from
// ".../play/<GCID>/<quality>", else the address without its key (a link the
// server redirects to). Empty for an empty address.
std::string FilmKeyOfPlayAddress(const std::string& playAddress);

class HistoryKeeper {
public:
    // `database` empty: the default path (PlayHistory::DefaultPath).
    // `movedAside` is called once on the UI thread when a broken database
    // was moved aside (for its notice).
    HistoryKeeper(std::filesystem::path database, std::function<void()> movedAside);
    ~HistoryKeeper();
    HistoryKeeper(const HistoryKeeper&) = delete;
    HistoryKeeper& operator=(const HistoryKeeper&) = delete;

    // A film starts playing. Another film's position is written first; the
    // same key again (another quality, the other cache) changes nothing.
    // When the history knows the film, `resume(seconds)` is called on the UI
    // thread with the point it should start from (ResumeFrom), unless
    // another film started meanwhile. Answers whether the film is new.
    bool FilmStarted(const std::string& key, const std::string& title, const std::string& replay,
                     std::function<void(long long seconds)> resume);
    // The position now; written when 5 s have passed since the last write.
    void Progress(long long positionSeconds, long long lengthSeconds);
    // The film stopped, ended, or the window closes: its position is written
    // now, and the same film played again resumes.
    void FilmStopped();
    // The current film's key, empty when none plays.
    const std::string& currentKey() const { return current_.key; }

    // The last `count` films, given to `done` on the UI thread.
    void LoadLatest(int count, std::function<void(std::vector<HistoryEntry>)> done);

    // Waits until every write started so far has ended, at most `limit`.
    bool WaitForWrites(std::chrono::milliseconds limit);

    struct Shared;

private:
    void Write();

    std::shared_ptr<Shared> shared_;
    std::function<void()> movedAside_;
    HistoryEntry current_;
    long long writtenPosition_ = -1;
    std::chrono::steady_clock::time_point lastWrite_{};
    platform::SupersedingWorker writer_;
    platform::SupersedingWorker lookup_;
    platform::SupersedingWorker latest_;
    platform::Lifetime lifetime_;  // the notice and the answers hold its tokens
};

}  // namespace vidmora
