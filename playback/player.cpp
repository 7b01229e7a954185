#include "playback/player.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/files.h"
#include "playback/embedded_player.h"
#include "playback/player_commands.h"
#include "playback/removal_at_termination.h"

namespace vidmora {

namespace {

bool FolderRunsPrograms(const std::string& folder) {
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) return false;
    return (info.f_flag & ST_NOEXEC) == 0;
}

// Writes the built-in player to a new dot file in the folder, created
// exclusively with mode 0700, so nobody can swap or change it between the
// write and the launch. Empty when that fails. From its creation on, the file
// is also removed when a signal ends the process.
std::string WritePlayerFile(const std::string& folder) {
    const std::string_view bytes = EmbeddedPlayerBytes();
    if (bytes.empty()) return {};
    auto file = platform::CreateUniqueFile(folder, ".", ".tmp", 0700);
    if (!file) return {};
    RemoveAtTermination(file->path);
    if (platform::WriteAll(file->fd.get(), bytes)) return file->path;
    file->fd.reset();
    ::unlink(file->path.c_str());
    ForgetAtTermination(file->path);
    return {};
}

}  // namespace

Player::Player(PlayerState& state, SourceState& source, AppSeams& seams,
               std::function<void(const Text&)> sendToServer)
    : state_(state), source_(source), seams_(seams), sendToServer_(std::move(sendToServer)),
      alive_(std::make_shared<Player*>(this)) {
    actions_.closeNotice = [this] { Call(seams_.closeNotice); };
    actions_.seek = [this](long long value, int type) { SeekPlayer(value, type); };
    actions_.sendToServer = [this](const Text& text) { Call(sendToServer_, text); };
    actions_.setTimeLabelText = [this](const Text& text) { Call(seams_.setTimeLabelText, text); };
    actions_.subfileListCurrentRow = [this] { return Get<int>(seams_.subfileListCurrentRow); };
}

Player::~Player() {
    // The launcher ends the player and reaps it before the copy goes.
    launcher_.reset();
    commandWrite_.reset();
    reader_.reset();
    alive_.reset();
    RemoveCopy();
}

void Player::RemoveCopy() {
    if (copyPath_.empty()) return;
    ::unlink(copyPath_.c_str());
    ForgetAtTermination(copyPath_);
    copyPath_.clear();
}

void Player::PreparePlayer() {
    // A second preparation replaces the copy rather than leaving it behind.
    RemoveCopy();
    const std::string folder = platform::TemporaryDirectory();
    // A folder mounted noexec can hold the file but not run it.
    if (FolderRunsPrograms(folder)) copyPath_ = WritePlayerFile(folder);
    state_.playerPath = copyPath_.empty() ? std::string(VIDMORA_INSTALLED_PLAYER) : copyPath_;

    if (!output_) output_ = platform::Pipe::Create();
    if (!reader_ && output_) {
        // The reader gets the post seam and a weak reference to this Player
        // by value now; it never reads anything of ours afterwards.
        reader_ = std::make_unique<PlayerOutputReader>(
            std::move(output_->read),
            [post = seams_.postToUi, alive = std::weak_ptr<Player*>(alive_)](std::string block) {
                Call(post, [alive, block = std::move(block)] {
                    if (auto self = alive.lock()) (*self)->HandleBlock(block);
                });
            });
    }
    state_.playState = kStopped;
}

void Player::LaunchPlayer(const Text& address, unsigned long windowId) {
    StopPlayback();
    KillPlayer();
    commandWrite_.reset();
    state_.lengthText.clear();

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

void Player::KillPlayer() { launcher_->Kill(); }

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

void Player::HandleBlock(const std::string& block) {
    ApplyPlayerOutput(state_, source_, block, actions_);
    Call(afterOutput, block);
}

}  // namespace vidmora
