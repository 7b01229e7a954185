#include "playback/player.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "playback/embedded_player.h"
#include "playback/player_commands.h"

namespace vidmora {

namespace {

constexpr std::size_t kReadBlock = 1023;

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string TemporaryFolder() {
    const char* dir = std::getenv("TMPDIR");
    return (dir && *dir) ? dir : "/tmp";
}

bool FolderRunsPrograms(const std::string& folder) {
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0) return false;
    return (info.f_flag & ST_NOEXEC) == 0;
}

// Writes the built-in player to a new dot file in the folder, created
// exclusively with mode 0700, so nobody can swap or change it between the
// write and the launch. Empty when that fails.
std::string WritePlayerFile(const std::string& folder) {
    const std::string_view bytes = EmbeddedPlayerBytes();
    if (bytes.empty()) return {};
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto ticks = static_cast<unsigned long long>(
            std::chrono::steady_clock::now().time_since_epoch().count());
        char name[64];
        std::snprintf(name, sizeof name, "/.%llX.tmp", (ticks >> 10) + ++counter);
        const std::string path = folder + name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return {};
        }
        const bool written = ::fchmod(fd, 0700) == 0 && WriteAll(fd, bytes);
        ::close(fd);
        if (written) return path;
        ::unlink(path.c_str());
        return {};
    }
    return {};
}

}  // namespace

Player::Player(AppState& state, AppSeams& seams, std::function<void(const Text&)> sendToServer)
    : state_(state), seams_(seams), sendToServer_(std::move(sendToServer)),
      alive_(std::make_shared<Player*>(this)) {
    // A write to the pipe of a player that has died must not end the client.
    ::signal(SIGPIPE, SIG_IGN);
    actions_.closeNotice = [this] { Call(seams_.closeNotice); };
    actions_.seek = [this](long long value, int type) { SeekPlayer(value, type); };
    actions_.sendToServer = [this](const Text& text) { Call(sendToServer_, text); };
    actions_.setTimeLabelText = [this](const Text& text) { Call(seams_.setTimeLabelText, text); };
    actions_.subfileListCurrentRow = [this] { return Get<int>(seams_.subfileListCurrentRow); };
}

Player::~Player() {
    KillPlayer();
    CloseFd(commandWrite_);
    if (reader_.joinable()) {
        reader_.request_stop();
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wakeReader_, &one, sizeof one);
        reader_.join();
    }
    alive_.reset();
    CloseFd(wakeReader_);
    CloseFd(outputRead_);
    CloseFd(outputWrite_);
    if (!state_.playerPath.empty() && state_.playerPath != VIDMORA_INSTALLED_PLAYER)
        ::unlink(state_.playerPath.c_str());
}

void Player::PreparePlayer() {
    const std::string folder = TemporaryFolder();
    std::string path;
    // A folder mounted noexec can hold the file but not run it.
    if (FolderRunsPrograms(folder)) path = WritePlayerFile(folder);
    state_.playerPath = path.empty() ? std::string(VIDMORA_INSTALLED_PLAYER) : path;

    int fds[2];
    if (outputRead_ < 0 && ::pipe2(fds, O_CLOEXEC) == 0) {
        outputRead_ = fds[0];
        outputWrite_ = fds[1];
    }
    if (wakeReader_ < 0) wakeReader_ = ::eventfd(0, EFD_CLOEXEC);
    if (!reader_.joinable() && outputRead_ >= 0 && wakeReader_ >= 0)
        reader_ = std::jthread([this](std::stop_token stop) { ReadPlayerOutput(stop); });
    state_.playState = kStopped;
}

void Player::LaunchPlayer(const Text& address, unsigned long windowId) {
    StopPlayback();
    KillPlayer();
    CloseFd(commandWrite_);
    state_.lengthText.clear();

    lastArgv_ = BuildPlayerArgv(state_.playerPath, state_.largeCacheMode, windowId, address);
    int command[2];
    if (outputWrite_ >= 0 && ::pipe2(command, O_CLOEXEC) == 0) {
        std::vector<char*> argv;
        for (std::string& a : lastArgv_) argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Only async-signal-safe calls from here to exec.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(127);
            ::signal(SIGPIPE, SIG_DFL);
            ::dup2(command[0], 0);
            ::dup2(outputWrite_, 1);
            ::dup2(outputWrite_, 2);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(command[0]);
        commandWrite_ = command[1];
        pid_ = pid > 0 ? pid : -1;
    }
    // A launch that failed leaves the state as if it had worked: the play bar
    // then shows an empty time.
    state_.playState = kPlaying;
}

void Player::KillPlayer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

void Player::SendPlayerCommand(std::string_view command) {
    if (commandWrite_ >= 0) WriteAll(commandWrite_, command);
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

void Player::ReadPlayerOutput(std::stop_token stop) {
    std::weak_ptr<Player*> alive = alive_;
    char buffer[kReadBlock + 1];
    while (!stop.stop_requested()) {
        pollfd fds[2] = {{outputRead_, POLLIN, 0}, {wakeReader_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        const ssize_t n = ::read(outputRead_, buffer, kReadBlock);
        if (n <= 0) continue;
        std::string block(buffer, static_cast<std::size_t>(n));
        Call(seams_.postToUi, [alive, block = std::move(block)] {
            if (auto self = alive.lock()) (*self)->HandleBlock(block);
        });
    }
}

void Player::HandleBlock(const std::string& block) {
    ApplyPlayerOutput(state_, block, actions_);
    Call(afterOutput, block);
}

}  // namespace vidmora
