// The reader of the player's output pipe: a thread that reads what the
// player prints and hands on each block (at most 1023 bytes, exactly as one
// read returned it).
//
// Thread contract. Construction and destruction belong to the UI thread;
// the destructor wakes the reader and waits for it, which is immediate, as
// the reader only ever waits in poll(). The reader thread calls `onBlock`,
// which it was given at construction and which must only post the block to
// the UI thread (it may not touch UI-owned objects); after that, the reader
// reads nothing but its own pipe and its wake-up fd. It ends at the pipe's
// end of file (every write end closed) or at a read error that would repeat,
// never spinning on either.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "base/unique_fd.h"

namespace vidmora {

class PlayerOutputReader {
public:
    static constexpr std::size_t kBlockSize = 1023;

    // Takes the pipe's read end; starts reading at once.
    PlayerOutputReader(UniqueFd readEnd, std::function<void(std::string block)> onBlock);
    ~PlayerOutputReader();
    PlayerOutputReader(const PlayerOutputReader&) = delete;
    PlayerOutputReader& operator=(const PlayerOutputReader&) = delete;

    // False once the reader has ended by itself (end of file, a lasting error).
    bool Running() const { return !ended_.load(); }

private:
    void Read(std::stop_token stop);

    UniqueFd readEnd_;
    UniqueFd wake_;
    std::function<void(std::string)> onBlock_;
    std::atomic<bool> ended_{false};
    std::jthread thread_;
};

}  // namespace vidmora
