// The player process and its two channels: commands go to the player's
// standard input, everything it prints (standard output and error) comes back
// through one pipe to a reader thread.
//
// Thread contract. Every public function runs on the UI thread, and none
// waits: the player is started and ended on the launcher's thread
// (PlayerLauncher). The reader thread (PlayerOutputReader) only reads the
// output pipe and posts each block (at most 1023 bytes) to the UI thread for
// the Player's lifetime; there the block is applied to the player and source
// states in arrival order. A block posted after the Player is gone is
// dropped. The destructor ends the player and both threads.
//
// The output pipe lives as long as the Player: the client keeps its write
// end open, so the reader blocks rather than seeing an end while no player
// runs. Each player gets a command pipe of its own, so a command the old
// player never read (the "stop" of a launch) cannot reach the new one.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/unique_fd.h"
#include "platform/process.h"
#include "platform/ui_thread.h"
#include "playback/player_launcher.h"
#include "playback/player_output.h"
#include "playback/player_output_reader.h"
#include "playback/player_state.h"
#include "source/app_seams.h"
#include "source/source_state.h"

namespace vidmora {

class Player {
public:
    // sendToServer is used for the request again at an early end of file.
    Player(PlayerState& state, SourceState& source, AppSeams& seams,
           std::function<void(const Text&)> sendToServer);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Copies the built-in player into a sealed anonymous memory file
    // (playerPath names it as /proc/self/fd/N), creates the output pipe,
    // starts the reader and sets playState to 0. Where no such file can be
    // made, the installed player is used instead. The copy is never on disk:
    // it goes with the Player, or with the process however it ends.
    void PreparePlayer();
    // A player program the user chose instead of the built-in one: a path,
    // or a name looked up on $PATH at preparation; empty: the built-in one.
    std::string chosenProgram;
    // Stops and ends the previous player, empties lengthText, starts a new
    // player on the address drawing into the window; playState 1. Ending
    // and starting happen in this order on the launcher's thread.
    void LaunchPlayer(const Text& address, unsigned long windowId);
    // Ends the last launched player and everything it started, also one
    // whose start is still on its way: "quit" on its pipe, then, after a
    // short grace period, SIGKILL to its process group (on the launcher's
    // thread, as is the reaping).
    void KillPlayer();
    void SendPlayerCommand(std::string_view command);
    void StopPlayback();
    void TogglePause();
    void SeekPlayer(long long value, int type);
    void SetPlayerVolume(long long value);
    // Asks the player for the next audio track of the film; false when it
    // has named no track. onAudioTrackHeard follows once it has switched.
    bool CycleAudioTracks();

    // The argument list of the last launch (for diagnosis and tests).
    const std::vector<std::string>& LastArgv() const { return lastArgv_; }
    // The player's process id once it has started; 0 when none runs.
    pid_t PlayerPid() const;
    // Called after each block has been applied (observers: the command-line
    // player, tests).
    std::function<void(const std::string& block)> afterOutput;
    // Called when a film has played to its end (the main window leaves full
    // screen then).
    std::function<void()> onFilmEnded;
    // Asked at the natural end of a film: true when the next file of the
    // play list was asked for.
    std::function<bool()> playNextFile;
    // The player has switched to the audio track the client asked for.
    std::function<void(const AudioTrackHeard&)> onAudioTrackHeard;

private:
    void HandleBlock(const std::string& block);

    PlayerState& state_;
    SourceState& source_;
    AppSeams& seams_;
    std::function<void(const Text&)> sendToServer_;
    PlayerOutputActions actions_;

    std::optional<platform::Pipe> output_;
    UniqueFd commandWrite_;  // the current player's standard input
    std::unique_ptr<PlayerLauncher> launcher_ = std::make_unique<PlayerLauncher>();
    std::vector<std::string> lastArgv_;
    UniqueFd copy_;  // the private copy of the player, if one could be made
    platform::Lifetime lifetime_;  // posted blocks hold a token of it
    std::unique_ptr<PlayerOutputReader> reader_;
};

}  // namespace vidmora
