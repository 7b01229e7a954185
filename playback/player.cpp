#include "playback/player.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "playback/embedded_player.h"
#include "playback/player_commands.h"
#include "platform/path_lookup.h"

namespace vidmora {

namespace {

// The built-in player in an anonymous memory file that nobody can change
// (sealed against writes, growth and shrinking) and that no folder shows: it
// is gone when the last descriptor goes, however the client ends, and
// nothing can reach it but the client and its own children. Invalid when
// the kernel cannot make one.
UniqueFd MakePlayerCopy() {
    const std::string_view bytes = EmbeddedPlayerBytes();
    if (bytes.empty()) return {};
    UniqueFd copy(::memfd_create("vidmora-player", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!copy || !platform::WriteAll(copy.get(), bytes)) return {};
    if (::fcntl(copy.get(), F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0) return {};
    return copy;
}

}  // namespace

Player::Player(PlayerState& state, SourceState& source, AppSeams& seams,
               std::function<void(const Text&)> sendToServer)
    : state_(state), source_(source), seams_(seams), sendToServer_(std::move(sendToServer)) {
    actions_.closeNotice = [this] { Call(seams_.closeNotice); };
    actions_.seek = [this](long long value, int type) { SeekPlayer(value, type); };
    actions_.sendToServer = [this](const Text& text) { Call(sendToServer_, text); };
    actions_.setTimeLabelText = [this](const Text& text) { Call(seams_.setTimeLabelText, text); };
    actions_.subfileListCurrentRow = [this] { return Get<int>(seams_.subfileListCurrentRow); };
    actions_.filmEnded = [this] { Call(onFilmEnded); };
    actions_.playNextFile = [this] { return playNextFile && playNextFile(); };
}

Player::~Player() {
    // The player is asked to quit, then the launcher ends its group and
    // reaps it; the copy goes with its descriptor.
    SendPlayerCommand(kQuitCommand);
    launcher_.reset();
    commandWrite_.reset();
    reader_.reset();
}

void Player::PreparePlayer() {
    // A second preparation replaces the copy. A child opens the copy
    // through its own descriptor table (a fork's copy of ours) when it
    // starts the program; the close-on-exec flag closes it in the player.
    if (!chosenProgram.empty()) {
        // A name that is not on $PATH is kept as it is: the launch then
        // fails as that of a missing player does.
        std::optional<std::string> found;
        if (chosenProgram.find('/') == std::string::npos) found = platform::FindOnPath(chosenProgram);
        state_.playerPath = found ? *found : chosenProgram;
    } else {
        copy_ = MakePlayerCopy();
        state_.playerPath = copy_ ? "/proc/self/fd/" + std::to_string(copy_.get())
                                  : std::string(VIDMORA_INSTALLED_PLAYER);
    }

    if (!output_) output_ = platform::Pipe::Create();
    if (!reader_ && output_) {
        // The reader gets a token of this Player's lifetime by value now; it
        // never reads anything of ours afterwards, and `this` is used on the
        // UI thread only, while the Player lives.
        reader_ = std::make_unique<PlayerOutputReader>(
            std::move(output_->read),
            [this, owner = lifetime_.Token()](std::string block) {
                platform::PostToUi(owner, [this, block = std::move(block)] { HandleBlock(block); });
            });
    }
    state_.playState = kStopped;
}

void Player::LaunchPlayer(const Text& address, unsigned long windowId) {
    StopPlayback();
    KillPlayer();
    commandWrite_.reset();
    state_.lengthText.clear();
    state_.audioTracks = {};

    lastArgv_ = BuildPlayerArgv(state_.playerPath, state_.largeCacheMode, windowId, address);
    // Each player reads a command pipe of its own: the "stop" above, which
    // the old player may never have read, must not reach the new one.
    std::optional<platform::Pipe> command = platform::Pipe::Create();
    // The launcher gets its own copy of the output's write end, which it
    // holds only until the player has started.
    UniqueFd outputWrite(output_ ? ::fcntl(output_->write.get(), F_DUPFD_CLOEXEC, 0) : -1);
    if (command && outputWrite) {
        // Commands sent before the player has started wait in the pipe; if
        // the start fails, they fail quietly (EPIPE) like those to a player
        // that has died.
        commandWrite_ = std::move(command->write);
        launcher_->Launch(lastArgv_, std::move(command->read), std::move(outputWrite));
    }
    // A launch that failed leaves the state as if it had worked: the play bar
    // then shows an empty time.
    state_.playState = kPlaying;
}

void Player::KillPlayer() {
    // A player that quits by itself closes its files and its cache in
    // order; the launcher kills its group if it takes longer.
    SendPlayerCommand(kQuitCommand);
    launcher_->Kill();
}

pid_t Player::PlayerPid() const { return launcher_->Pid(); }

void Player::SendPlayerCommand(std::string_view command) {
    if (commandWrite_) platform::WriteAll(commandWrite_.get(), command);
}

void Player::StopPlayback() {
    state_.playState = kStopped;
    SendPlayerCommand(kStopCommand);
}

void Player::TogglePause() {
    SendPlayerCommand(kPauseCommand);
    state_.playState = state_.playState == kPlaying ? kPaused : kPlaying;
}

void Player::SeekPlayer(long long value, int type) { SendPlayerCommand(SeekCommand(value, type)); }

void Player::SetPlayerVolume(long long value) { SendPlayerCommand(VolumeCommand(value)); }

bool Player::CycleAudioTracks() {
    const std::optional<Text> command = NextAudioTrackCommand(state_.audioTracks);
    if (command) SendPlayerCommand(*command);
    return command.has_value();
}

void Player::HandleBlock(const std::string& block) {
    ApplyPlayerOutput(state_, source_, block, actions_);
    // After the block's own handling, which closes a notice shown before it.
    if (const std::optional<AudioTrackHeard> heard = NoteAudioTracks(state_.audioTracks, block))
        Call(onAudioTrackHeard, *heard);
    Call(afterOutput, block);
}

}  // namespace vidmora
