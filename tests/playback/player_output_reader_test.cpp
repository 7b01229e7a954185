// The player-output reader against real pipes and a real child process: it
// hands on what was printed and ends at the end of the output instead of
// spinning.
#include "playback/player_output_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/process.h"
#include "tests/support/poll_until.h"

namespace vidmora {
namespace {

using namespace std::chrono_literals;

// What the reader handed on, readable from the test's thread.
struct Received {
    std::mutex mutex;
    std::string bytes;
    int blocks = 0;
    void Add(std::string block) {
        std::lock_guard lock(mutex);
        bytes += block;
        ++blocks;
    }
    std::string Bytes() {
        std::lock_guard lock(mutex);
        return bytes;
    }
};

bool EndsWithin(const PlayerOutputReader& reader, std::chrono::milliseconds timeout) {
    return testing::PollUntil([&] { return !reader.Running(); }, timeout);
}

// A stand-in player running a shell script, printing into a new pipe of
// which it holds the only write end (so the pipe ends when it does), and a
// reader on that pipe.
struct ReaderOfAPlayer : ::testing::Test {
    Received received;
    std::optional<platform::Process> child;
    std::unique_ptr<PlayerOutputReader> reader;

    void Start(const std::string& script) {
        auto pipe = platform::Pipe::Create();
        ASSERT_TRUE(pipe);
        platform::SpawnOptions options;
        options.stdout_fd = pipe->write.get();
        options.stderr_fd = pipe->write.get();
        child = platform::SpawnProcess({"/bin/sh", "-c", script}, options);
        ASSERT_TRUE(child);
        pipe->write.reset();
        reader = std::make_unique<PlayerOutputReader>(
            std::move(pipe->read), [this](std::string block) { received.Add(std::move(block)); });
    }
};

TEST_F(ReaderOfAPlayer, APlayerThatPrintsAndExitsEndsTheReader) {
    Start("printf 'ANS_LENGTH=5.00\\n'; exit 3");
    EXPECT_TRUE(EndsWithin(*reader, 5s)) << "the reader did not end at the end of the output";
    EXPECT_EQ(received.Bytes(), "ANS_LENGTH=5.00\n");
    EXPECT_EQ(child->Wait(), 3);
}

TEST_F(ReaderOfAPlayer, AKilledPlayerEndsTheReaderWithoutSpinning) {
    Start("echo started; exec sleep 30");
    ASSERT_TRUE(testing::PollUntil([&] { return received.Bytes() == "started\n"; }, 5s)) << received.Bytes();
    EXPECT_TRUE(reader->Running());  // the player still runs: the reader waits
    const std::clock_t before = std::clock();
    child->Kill();
    child->Wait();
    EXPECT_TRUE(EndsWithin(*reader, 5s));
    // A reader that went on after the end would have burnt the processor
    // meanwhile; this one took next to nothing.
    EXPECT_LT(static_cast<double>(std::clock() - before) / CLOCKS_PER_SEC, 0.5);
    EXPECT_EQ(received.blocks, 1);
}

TEST(PlayerOutputReader, LongOutputComesInBlocksOfAtMost1023Bytes) {
    auto pipe = platform::Pipe::Create();
    ASSERT_TRUE(pipe);
    const std::string text(5000, 'x');
    std::vector<std::size_t> sizes;
    std::mutex mutex;
    PlayerOutputReader reader(std::move(pipe->read), [&](std::string block) {
        std::lock_guard lock(mutex);
        sizes.push_back(block.size());
    });
    ASSERT_EQ(::write(pipe->write.get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    pipe->write.reset();
    ASSERT_TRUE(EndsWithin(reader, 5s));
    std::size_t total = 0;
    for (std::size_t size : sizes) {
        EXPECT_LE(size, PlayerOutputReader::kBlockSize);
        total += size;
    }
    EXPECT_EQ(total, text.size());
}

TEST(PlayerOutputReader, DestroyingAWaitingReaderEndsItAtOnce) {
    // The client keeps a write end open, so the reader would wait forever.
    auto pipe = platform::Pipe::Create();
    ASSERT_TRUE(pipe);
    const auto start = std::chrono::steady_clock::now();
    {
        PlayerOutputReader reader(std::move(pipe->read), [](std::string) {});
        EXPECT_TRUE(reader.Running());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

}  // namespace
}  // namespace vidmora
