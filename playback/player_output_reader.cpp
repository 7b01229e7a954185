/*
 * Runs a thread that polls the player's output pipe alongside an eventfd and hands each read block
 * to onBlock, until end of file, a lasting read error or the destructor's wake-up ends it; ended_
 * then makes Running report false.
 */
#include "playback/player_output_reader.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace vidmora {

PlayerOutputReader::PlayerOutputReader(UniqueFd readEnd, std::function<void(std::string block)> onBlock)
    : readEnd_(std::move(readEnd)), wake_(::eventfd(0, EFD_CLOEXEC)), onBlock_(std::move(onBlock)) {
    // Without a pipe or an eventfd no thread starts and the reader counts as ended at once, so the
    // destructor finds nothing to join.
    if (!readEnd_ || !wake_) {
        ended_ = true;
        return;
    }
    thread_ = std::jthread([this](std::stop_token stop) { Read(stop); });
}

PlayerOutputReader::~PlayerOutputReader() {
    if (!thread_.joinable()) return;
    thread_.request_stop();
    const std::uint64_t one = 1;
    // A stop request alone cannot end a poll with no timeout; this write makes it return.
    [[maybe_unused]] ssize_t n = ::write(wake_.get(), &one, sizeof one);
    thread_.join();
}

void PlayerOutputReader::Read(std::stop_token stop) {
    char buffer[kBlockSize];
    while (!stop.stop_requested()) {
        pollfd fds[2] = {{readEnd_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // The wake-up is checked before reading, so a stop wins over output still waiting in the
        // pipe.
        if (fds[1].revents) break;
        const ssize_t n = ::read(readEnd_.get(), buffer, sizeof buffer);
        if (n > 0) {
            onBlock_(std::string(buffer, static_cast<std::size_t>(n)));
            continue;
        }
        // A read that returns nothing is the end of file: poll would report
        // the pipe ready again at once, so going on would spin.
        if (n == 0) break;
        // Retried through poll; any other error ends the thread.
        if (errno == EINTR || errno == EAGAIN) continue;
        break;
    }
    ended_ = true;
}

}  // namespace vidmora
